#include <gtest/gtest.h>
#include <unistd.h>

#include "platform/console/headless_input.h"
#include "platform/terminal/terminal_session.h"
#include "platform/time/virtual_clock.h"

namespace kt7::platform {
namespace {

// Without a terminal on either side the run is headless: there is no session to open.
TEST(OpenTerminal, GivesNothingWithoutATerminal) {
  int fds[2];
  ASSERT_EQ(pipe(fds), 0);
  VirtualClock clock;
  HeadlessInput none;
  Console console(none);
  auto env = [](const std::string&) { return std::optional<std::string>(); };
  EXPECT_EQ(openTerminal(clock, console, env, fds[0], fds[1]), nullptr);
  close(fds[0]);
  close(fds[1]);
}

}  // namespace
}  // namespace kt7::platform
