#include "platform/signals.h"

#include <gtest/gtest.h>
#include <poll.h>

#include <csignal>

#include "platform/unwind.h"
#include "platform/virtual_clock.h"
#include "testing/termination_reset.h"

namespace kt7::platform {
namespace {

struct SignalsTest : ::testing::Test {
  void TearDown() override { forgetTerminationForTests(); }
};

// The handler only notes the signal; the next idle pass unwinds the run, once, so that the
// shutdown it leads to can still wait for the programmer.
TEST_F(SignalsTest, TerminatingSignalUnwindsOnceThroughTheIdleHook) {
  TerminationSignals guard;
  VirtualClock clock;
  watchTermination(clock);
  EXPECT_NO_THROW(clock.waitUntil(1'000));
  std::raise(SIGTERM);
  EXPECT_EQ(terminationSignal(), SIGTERM);
  try {
    clock.waitUntil(2'000);
    ADD_FAILURE() << "no Terminated";
  } catch (const Terminated& t) {
    EXPECT_EQ(t.signal, SIGTERM);
  }
  EXPECT_NO_THROW(clock.waitUntil(3'000));
  std::raise(SIGINT);  // a second signal does not change the exit code
  EXPECT_EQ(terminationSignal(), SIGTERM);
}

TEST_F(SignalsTest, NestedGuardsKeepTheHandlers) {
  TerminationSignals outer;
  { TerminationSignals inner; }
  std::raise(SIGHUP);  // without a handler this would end the test program
  EXPECT_EQ(terminationSignal(), SIGHUP);
}

TEST_F(SignalsTest, WindowChangeIsNotedOnceAndWakesAPoll) {
  WindowChangeSignal guard;
  drainSignalWake();
  EXPECT_FALSE(takeWindowChange());
  std::raise(SIGWINCH);
  pollfd p{signalWakeFd(), POLLIN, 0};
  EXPECT_EQ(poll(&p, 1, 0), 1);
  drainSignalWake();
  EXPECT_EQ(poll(&p, 1, 0), 0);
  EXPECT_TRUE(takeWindowChange());
  EXPECT_FALSE(takeWindowChange());
}

}  // namespace
}  // namespace kt7::platform
