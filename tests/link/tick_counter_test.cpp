#include <gtest/gtest.h>

#include "link/tick_counter.h"
#include "link_fixture.h"

namespace kt7::test {
namespace {

using TickCounterTest = OnFakeLine;

// The calibration counts the polls of 5 ticks into BusyCounter and makes a delay unit 1/250 of
// them: a fiftieth of a tick, about 1.1 ms, whatever a poll costs.
TEST_F(TickCounterTest, CalibrationMakesADelayUnitAFiftiethOfATick) {
  const std::int64_t began = pc.clock.now();
  calibrateDelay(kt);
  const std::int64_t counted = pc.clock.now() - began;
  EXPECT_GE(counted, 5 * platform::kTickNs);
  EXPECT_LE(counted, 6 * platform::kTickNs);
  EXPECT_GT(kt.link.BusyCounter, 0);
  EXPECT_EQ(kt.link.DelayCalibration, kt.link.BusyCounter / 250);
  const std::int64_t before = pc.clock.now();
  delayUnits(kt, 50);
  EXPECT_NEAR(static_cast<double>(pc.clock.now() - before), static_cast<double>(platform::kTickNs),
              platform::kTickNs / 50.0);
}

// A delay of n units is n times DelayCalibration passes: 600 a unit before any calibration, and
// no time at all for 0 units.
TEST_F(TickCounterTest, ADelayIsItsUnitsOfCalibratedPasses) {
  ASSERT_EQ(kt.link.DelayCalibration, 600);
  for (std::int32_t calibration : {600, 37}) {
    SCOPED_TRACE(calibration);
    kt.link.DelayCalibration = calibration;
    std::int64_t before = pc.clock.now();
    delayUnits(kt, 3);
    EXPECT_EQ(pc.clock.now() - before, 3 * calibration * platform::kVirtualPollNs);
    before = pc.clock.now();
    delayUnits(kt, 0);
    EXPECT_EQ(pc.clock.now(), before);
  }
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
