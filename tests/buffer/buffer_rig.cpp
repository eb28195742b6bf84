#include "buffer/buffer_rig.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>

#include <gtest/gtest.h>

#include "buffer/buffer_store.h"
#include "buffer/fd_io.h"
#include "buffer/spill_setup.h"
#include "harness/spill_faults.h"

namespace kt7::test {

BufferRigBase::BufferRigBase() {
  std::string pattern = (std::filesystem::temp_directory_path() / "kt7-buffer-XXXXXX").string();
  dir_ = mkdtemp(pattern.data());
  pc.env["TMP"] = dir_;
  pc.console.clear();
}

void BufferRigBase::setUp(BufferContext& kt) {
  ctx_ = &kt;
  EXPECT_TRUE(allocateBufferMemory(kt));
  EXPECT_TRUE(createSpillFile(kt));
  clearBuffer(kt);
}

void BufferRigBase::failSpillTransfers(int writesBeforeFault, int readsBeforeFault) {
  test::failSpillTransfers(*ctx_, writesBeforeFault, readsBeforeFault);
}

void BufferRigBase::tearDown() {
  ctx_->store.spill.remove();
  ctx_ = nullptr;
}

BufferRigBase::~BufferRigBase() {
  std::error_code ignored;
  std::filesystem::remove_all(dir_, ignored);
}

std::vector<std::uint8_t> BufferRigBase::contents(std::int64_t address, std::int64_t count) const {
  std::vector<std::uint8_t> bytes(static_cast<std::size_t>(count), 0xFF);
  const std::int64_t end = address + count;
  const std::int64_t fileEnd =
      std::min<std::int64_t>(end, std::int64_t{ctx_->store.SpillExtent} + 1);
  // The file holds every byte at or below SpillExtent outside the window (the resident window
  // may not have reached it yet).
  auto fromFile = [&](std::int64_t from, std::int64_t to) {
    from = std::max({from, address, std::int64_t{0}});
    to = std::min(to, fileEnd);
    if (to <= from) return;
    auto n = static_cast<std::size_t>(to - from);
    EXPECT_EQ(pread(ctx_->store.spill.fd(), bytes.data() + (from - address), n, from),
              static_cast<ssize_t>(n));
  };
  fromFile(address, ctx_->store.WindowStart);
  fromFile(std::int64_t{ctx_->store.WindowEnd} + 1, end);
  for (std::int64_t a = std::max<std::int64_t>(address, ctx_->store.WindowStart);
       a < end && a <= ctx_->store.WindowEnd; ++a)
    bytes[static_cast<std::size_t>(a - address)] = ctx_->store.window[a - ctx_->store.WindowStart];
  return bytes;
}

void BufferRigBase::store(std::int32_t address, const std::vector<std::uint8_t>& bytes) {
  for (std::size_t i = 0; i < bytes.size(); ++i) {
    std::int64_t a = address + static_cast<std::int64_t>(i);
    if (!isResident(*ctx_, a)) {
      ASSERT_EQ(makeResident(*ctx_, static_cast<std::int32_t>(a)), 0);
    }
    *windowForWrite(*ctx_, a) = bytes[i];
  }
}

off_t BufferRigBase::spillSize() const {
  struct stat st {};
  EXPECT_EQ(fstat(ctx_->store.spill.fd(), &st), 0);
  return st.st_size;
}

std::vector<std::uint8_t> BufferRigBase::spillBytes(off_t offset, std::size_t count) const {
  std::vector<std::uint8_t> bytes(count);
  EXPECT_EQ(pread(ctx_->store.spill.fd(), bytes.data(), count, offset),
            static_cast<ssize_t>(count));
  return bytes;
}

void BufferRigBase::answerBoxes(int count) {
  for (int i = 0; i < count; ++i)
    keys().call([this] { boxMessages.push_back(text(5, 10, 33)); }).key(0x1C0D);
}

std::string BufferRigBase::makeFile(const std::string& name,
                                    const std::vector<std::uint8_t>& bytes) const {
  std::string path = dir_ + "/" + name;
  std::ofstream(path, std::ios::binary)
      .write(reinterpret_cast<const char*>(bytes.data()),
             static_cast<std::streamsize>(bytes.size()));
  return path;
}

std::vector<std::uint8_t> BufferRigBase::readFile(const std::string& path) const {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

std::vector<std::string> BufferRigBase::tempFiles() const {
  std::vector<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(dir_)) {
    std::string name = entry.path().filename().string();
    if (name.rfind("$TMP", 0) == 0) names.push_back(name);
  }
  std::sort(names.begin(), names.end());
  return names;
}

std::uint8_t patternByte(std::int64_t address) {
  return static_cast<std::uint8_t>(address * 7 + (address >> 16) * 13 + 1);
}

std::vector<std::uint8_t> pattern(std::int64_t address, std::int64_t count) {
  std::vector<std::uint8_t> bytes(static_cast<std::size_t>(count));
  for (std::int64_t i = 0; i < count; ++i)
    bytes[static_cast<std::size_t>(i)] = patternByte(address + i);
  return bytes;
}

}  // namespace kt7::test
