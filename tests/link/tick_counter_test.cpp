#include <gtest/gtest.h>

#include "link/tick_counter.h"
#include "link_fixture.h"

namespace kt7::test {
namespace {

using TickCounterTest = OnFakeLine;

// A polling pass costs what it cost on the PC, so the calibration finds its usual 600 passes
// per delay unit and a delay unit lasts about 1.1 ms in virtual time too.
TEST_F(TickCounterTest, CalibrationMeasuresTheCostOfAnEmptyPoll) {
  calibrateDelay(kt);
  EXPECT_NEAR(kt.state.DelayCalibration, 600, 1);
  std::int64_t before = pc.clock.now();
  delayUnits(kt, 10);
  EXPECT_NEAR(static_cast<double>(pc.clock.now() - before), 5.0 * platform::kTickNs / 25.0,
              platform::kVirtualPollNs * 600.0);
}

TEST_F(TickCounterTest, UncalibratedDelayMakesSixHundredPassesPerUnit) {
  ASSERT_EQ(kt.state.DelayCalibration, 600);
  std::int64_t before = pc.clock.now();
  delayUnits(kt, 3);
  EXPECT_EQ(pc.clock.now() - before, 3 * 600 * platform::kVirtualPollNs);
  before = pc.clock.now();
  delayUnits(kt, 0);
  EXPECT_EQ(pc.clock.now(), before);
}

TEST_F(TickCounterTest, WaitTicksLastsItsTicksAndLeavesTheCounterStopped) {
  std::int64_t before = pc.clock.now();
  waitTicks(kt, 0);
  EXPECT_EQ(pc.clock.now(), before);
  waitTicks(kt, 3);
  EXPECT_EQ(pc.clock.now() - before, 3 * platform::kTickNs);
  EXPECT_FALSE(kt.ticks.running);
}

TEST_F(TickCounterTest, BreakHoldsTheLineForThreeTicks) {
  std::int64_t before = pc.clock.now();
  sendBreak(kt);
  EXPECT_EQ(line->breaks, 1);
  EXPECT_FALSE(line->breakOn);
  EXPECT_EQ(pc.clock.now() - before, 3 * platform::kTickNs);
}

}  // namespace
}  // namespace kt7::test
