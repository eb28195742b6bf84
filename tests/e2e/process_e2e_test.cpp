// The built kt7 as processes on a terminal: however they end, nothing of theirs is left behind.
#include <gtest/gtest.h>
#include <sys/resource.h>

#include <csignal>

#include "e2e/kt7_process.h"
#include "e2e/pty_screen.h"

namespace kt7::e2e {
namespace {

constexpr const char* kBanner = " KT-7 Control Program for IBM-PC/AT Ver.4.22 ";

// A crash sent from outside must not leave a core file in the test's directory either.
void noCoreFiles() {
  rlimit none{0, 0};
  setrlimit(RLIMIT_CORE, &none);
}

// The program under its supervising parent, at its banner: the program's process id.
pid_t programAtBanner(PtyScreen& pty) {
  if (!pty.waitForText(16, 5, kBanner)) return -1;
  std::vector<pid_t> children = childrenOf(pty.pid());
  return children.size() == 1 ? children[0] : -1;
}

// No way out leaves the spill file: its name is gone while the program still uses it.
TEST(ProgramProcesses, LeaveNoFileBehindWhenKilledOrCrashed) {
  noCoreFiles();
  struct Case {
    const char* name;
    int signal;
    bool both;  // the supervisor and the program together
  };
  const Case cases[] = {
      {"SIGKILL of the program", SIGKILL, false},   {"SIGSEGV of the program", SIGSEGV, false},
      {"SIGABRT of the program", SIGABRT, false},   {"SIGBUS of the program", SIGBUS, false},
      {"SIGKILL of both processes", SIGKILL, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir tmp;
    auto pty = startKt7(tmp, {"--sim"});
    pid_t program = programAtBanner(*pty);
    ASSERT_GT(program, 0) << pty->dump();
    EXPECT_EQ(openTempFiles(program, tmp.path), 1);  // the spill file, open
    if (c.both)
      pty->signal(c.signal);
    else
      kill(program, c.signal);
    EXPECT_TRUE(pty->waitForExit().has_value());
    EXPECT_TRUE(pty->waitUntil([&] { return processEnded(program); }));
    EXPECT_FALSE(tmp.hasSpillFiles());
    if (!c.both) {
      EXPECT_TRUE(pty->restored());
    }
  }
}

}  // namespace
}  // namespace kt7::e2e
