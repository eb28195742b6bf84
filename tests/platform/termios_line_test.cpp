#include "platform/termios_line.h"

#include <gtest/gtest.h>
#include <pty.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <string>

namespace kt7::platform {
namespace {

// A pseudo-terminal pair of the test's own; the far side is the "serial device".
struct PtyPair {
  PtyPair() {
    char name[128] = {};
    ok = openpty(&master, &slave, name, nullptr, nullptr) == 0;
    path = name;
  }
  ~PtyPair() {
    if (ok) {
      close(slave);
      close(master);
    }
  }
  bool ok = false;
  int master = -1;
  int slave = -1;
  std::string path;
};

// One program per line: while one has it, a second open is refused with a reason an operator
// can read (root included: the lock is advisory and holds for every user); once the first
// lets go, the line opens again. A pseudo-terminal is not made exclusive, or it could not be
// opened at all after the program ends.
TEST(TermiosLine, ALineInUseIsRefused) {
  PtyPair pty;
  ASSERT_TRUE(pty.ok);
  std::string error;
  auto first = TermiosLine::openDevice(pty.path, error);
  ASSERT_TRUE(first) << error;
  int exclusive = -1;
  ASSERT_EQ(ioctl(pty.slave, TIOCGEXCL, &exclusive), 0);
  EXPECT_EQ(exclusive, 0);

  auto second = TermiosLine::openDevice(pty.path, error);
  EXPECT_FALSE(second);
  EXPECT_EQ(error, pty.path + ": the line is in use by another program");

  first.reset();
  error.clear();
  auto third = TermiosLine::openDevice(pty.path, error);
  EXPECT_TRUE(third) << error;
}

}  // namespace
}  // namespace kt7::platform
