#include "ops/ops_rig.h"

#include <gtest/gtest.h>

#include "buffer/buffer_store.h"
#include "catalogue/device_setup.h"
#include "catalogue/status_panel.h"
#include "link/command_link.h"
#include "screen/screen.h"
#include "testing/scripted_input.h"

namespace kt7::test {

std::uint8_t opsPattern(std::int64_t address) {
  return static_cast<std::uint8_t>((address * 7) ^ (address >> 8) ^ (address >> 16));
}

OpsRig::OpsRig(std::string simOptions) : Rig(std::move(simOptions)) {}

OpsRig& OpsRig::atStart(std::function<void(Kt7&)> setUp) {
  keys().call([this, setUp] { setUp(kt()); });
  return *this;
}

OpsRig& OpsRig::engine(EngineRun& run, std::function<void(Kt7&)> setUp,
                       std::function<int(Kt7&)> engine) {
  return atStart([this, &run, setUp, engine](Kt7& kt) {
    // As the main loop leaves the menu panel for a flow.
    clearWindow(kt, 2, 2, 15, 50, 0x07);
    setUp(kt);
    int tonesBefore = tones();
    std::size_t before = commands().size();
    run.began = pc.clock.now();
    run.result = engine(kt);
    run.took = pc.clock.now() - run.began;
    std::vector<std::string> after = commands();
    run.commands.assign(after.begin() + static_cast<std::ptrdiff_t>(before), after.end());
    run.baudRow = row(15);
    run.sumShown = text(10, 70, 4);
    run.tones = tones() - tonesBefore;
    run.cells = barCells();
    run.checkSum = kt.link.CheckSum;
    run.kept = buffer(0, static_cast<std::int64_t>(run.kept.size()));
    run.row13 = panelText(13);
    run.row14 = panelText(14);
  });
}

OpsRig& OpsRig::operation(char item, std::vector<std::string> fields, char confirm) {
  keys().type(std::string(1, item)).key(kKeyEnter);
  for (const std::string& f : fields) keys().type(f).key(kKeyEnter);
  if (confirm != 0) keys().type(std::string(1, confirm));
  return *this;
}

OpsRig& OpsRig::then(std::function<void(OpsRig&)> look) {
  keys().call([this, look] { look(*this); });
  return *this;
}

std::vector<std::uint8_t> OpsRig::buffer(std::int64_t address, std::int64_t count) {
  std::vector<std::uint8_t> bytes(static_cast<std::size_t>(count));
  for (std::int64_t done = 0; done < count;) {
    int n = static_cast<int>(std::min<std::int64_t>(count - done, 4096));
    readBufferBytes(kt(), address + done, bytes.data() + done, n);
    done += n;
  }
  return bytes;
}

std::vector<std::uint8_t> OpsRig::chip(std::uint32_t address, std::uint32_t count) {
  std::vector<std::uint8_t> bytes;
  for (std::uint32_t i = 0; i < count; ++i) bytes.push_back(programmer().chip().read(address + i));
  return bytes;
}

std::string OpsRig::panelText(int row) const {
  std::string t = text(row, 4, 46);
  while (!t.empty() && t.back() == ' ') t.pop_back();
  return t;
}

std::vector<std::string> OpsRig::commandsStartingWith(const std::string& prefix) {
  std::vector<std::string> found;
  for (const std::string& line : commands())
    if (line.starts_with(prefix)) found.push_back(line);
  return found;
}

int OpsRig::barCells() const {
  int n = 0;
  for (int c = 1; c <= 80; ++c) n += screen().at(11, c).ch == 0xDB;
  return n;
}

int OpsRig::tones() const {
  int n = 0;
  for (const auto& change : pc.speaker.changes) n += change.on;
  return n;
}

void fillBuffer(Kt7& kt, std::int64_t address, std::int64_t count,
                const std::function<std::uint8_t(std::int64_t)>& byteAt) {
  std::uint8_t block[255];
  for (std::int64_t done = 0; done < count;) {
    int n = static_cast<int>(std::min<std::int64_t>(count - done, 255));
    for (int i = 0; i < n; ++i) block[i] = byteAt(address + done + i);
    ASSERT_EQ(writeBlock(kt, static_cast<std::int32_t>(address + done), block, n), 0);
    done += n;
  }
}

void blocksOf256(Kt7& kt) {
  char reply[kReplySize];
  ASSERT_EQ(sendLine(kt, "@b\xFF"), 0);
  ASSERT_EQ(readLine(kt, reply), 0);
  ASSERT_EQ(std::string(reply), "@b\xFF");
  kt.link.BlockMask = 0xFF;
}

void selectPart(Kt7& kt, const char* name) {
  ASSERT_EQ(selectByName(kt, name, 0), 0) << name;
  refreshStatusPanel(kt);
}

}  // namespace kt7::test
