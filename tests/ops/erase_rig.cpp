#include "ops/erase_rig.h"

#include <gtest/gtest.h>

#include "catalogue/device_record_apply.h"
#include "catalogue/device_setup.h"
#include "catalogue/status_panel.h"

namespace kt7::test {

std::string barRow(const OpsRig& rig) {
  std::string bar;
  for (int c = 3; c <= 42; ++c) bar.push_back(rig.screen().at(11, c).ch == 0xDB ? '#' : '.');
  return bar;
}

std::string barOf(int from, int to) {
  std::string bar = emptyBar();
  for (int c = from; c <= to; ++c) bar[static_cast<std::size_t>(c - 3)] = '#';
  return bar;
}

BarHistory::BarHistory(OpsRig& rig) : rig_(rig) {
  // The clock's idle hooks run many times between two of the programmer's events.
  rig.pc.clock.onIdle([this] {
    if (watching_) record();
  });
}

int BarHistory::watch(const std::function<int()>& run) {
  watching_ = true;
  record();
  int result = run();
  record();
  watching_ = false;
  return result;
}

void BarHistory::record() {
  std::string now = barRow(rig_);
  if (states_.empty() || states_.back() != now) states_.push_back(now);
}

void selectCode(Kt7& kt, const char* name, const char* code) {
  ASSERT_EQ(setUpDevice(kt, code), 0) << code;
  applyDeviceRecord(kt, name, "TEST(F)     : ----   5.0   ----  -----    0 ", code);
  refreshStatusPanel(kt);
}

std::vector<std::string> chipOperations(OpsRig& rig) {
  std::vector<std::string> found;
  for (const std::string& line : rig.commands())
    if (line.starts_with("E") || line.starts_with("%") || line.starts_with("&"))
      found.push_back(line);
  return found;
}

}  // namespace kt7::test
