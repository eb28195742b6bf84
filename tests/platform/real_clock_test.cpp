// The real clock's guard against a loop that idles without ever waiting: it sleeps only in a run
// of idle looks with nothing else between them, never in a loop that works.
#include "platform/time/real_clock.h"

#include <gtest/gtest.h>

namespace kt7::platform {
namespace {

TEST(RealClock, SleepsOnlyInALoopThatDoesNothingButLook) {
  constexpr int kLooks = 30'000;  // three times the run the guard allows
  struct Case {
    const char* name;
    void (*between)(RealClock&);  // what the loop does after each idle look
    bool sleeps;
  };
  const Case cases[] = {
      {"adding up a span of the buffer", [](RealClock& c) { c.compute(4096); }, false},
      {"a look that found a byte", [](RealClock& c) { c.poll(false); }, false},
      {"a wait at the end of each pass", [](RealClock& c) { c.skipIdlePasses(0, 1, 0); }, false},
      {"nothing at all", [](RealClock&) {}, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    RealClock clock;
    // A run of a few hundred looks is cut short: the guard's sleeps are 0.1 ms each.
    const int looks = c.sleeps ? 10'200 : kLooks;
    for (int i = 0; i < looks; ++i) {
      clock.poll(true);
      c.between(clock);
    }
    if (c.sleeps)
      EXPECT_GT(clock.guardSleeps(), 0);
    else
      EXPECT_EQ(clock.guardSleeps(), 0);
  }
}

}  // namespace
}  // namespace kt7::platform
