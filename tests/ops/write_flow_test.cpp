#include <gtest/gtest.h>

#include <algorithm>

#include "ops/ops_rig.h"
#include "screen/screen.h"

namespace kt7::test {
namespace {

TEST(WriteFlow, PutsTheBuffersBytesOnTheChip) {
  OpsRig rig("prog=0");
  rig.atStart([](Kt7& kt) { fillBuffer(kt, 0, 0x8000, opsPattern); }).operation('3');
  RunResult r = rig.run();
  EXPECT_EQ(r.exitCode, 3);
  std::vector<std::uint8_t> want;
  for (int a = 0; a < 0x8000; ++a) want.push_back(opsPattern(a));
  EXPECT_EQ(rig.chip(0, 0x8000), want);
  EXPECT_EQ(rig.kt().state.LastOperation, 2);
  std::vector<std::string> c = rig.commands();
  EXPECT_NE(std::find(c.begin(), c.end(), "W000000007FFF"), c.end());
  EXPECT_EQ(rig.tones(), 1);
}

}  // namespace
}  // namespace kt7::test
