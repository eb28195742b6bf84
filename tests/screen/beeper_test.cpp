/*
 * Checks the length and spacing of the beeps from the speaker changes that a rig records on its
 * virtual clock, so no real time passes. Each test builds its own rig, calls one beep and then
 * reads the changes back.
 */
#include <gtest/gtest.h>

#include <vector>

#include "platform/time/clock.h"
#include "screen/screen.h"
#include "screen/screen_rig.h"

namespace kt7 {
namespace {

using platform::kTickNs;

// The tone's changes as (ticks since the first tone went on, on).
std::vector<std::pair<std::int64_t, bool>> tones(const test::ScreenRig& rig) {
  std::vector<std::pair<std::int64_t, bool>> out;
  // front() is read only inside the loop, so a rig without changes gives an empty list.
  for (const auto& change : rig.speaker.changes)
    out.emplace_back((change.at - rig.speaker.changes.front().at) / kTickNs, change.on);
  return out;
}

TEST(Beeper, BeepLastsThreeTicks) {
  test::ScreenRig rig;
  rig.clock.advance(12345);
  beep(rig.kt);
  ASSERT_EQ(rig.speaker.changes.size(), 2u);
  EXPECT_EQ(rig.speaker.changes[0].at, 12345);
  EXPECT_EQ(rig.speaker.changes[1].at - rig.speaker.changes[0].at, 3 * kTickNs);
  EXPECT_EQ(tones(rig), (std::vector<std::pair<std::int64_t, bool>>{{0, true}, {3, false}}));
}

TEST(Beeper, TripleBeepTakesSevenTicks) {
  test::ScreenRig rig;
  tripleBeep(rig.kt);
  EXPECT_EQ(tones(rig), (std::vector<std::pair<std::int64_t, bool>>{
                            {0, true}, {1, false}, {3, true}, {4, false}, {6, true}, {7, false}}));
  EXPECT_EQ(rig.speaker.changes.back().at - rig.speaker.changes.front().at, 7 * kTickNs);
  // The clock began at 0, so the call returns as the last tone ends.
  EXPECT_EQ(rig.clock.now(), 7 * kTickNs);
}

}  // namespace
}  // namespace kt7
