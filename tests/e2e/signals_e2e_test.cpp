// Signals in the middle of a write, as an operator or the system sends them: the built kt7 on a
// terminal against the simulated programmer in real time, with a programming time that makes the
// write last while its bar moves.
#include <gtest/gtest.h>

#include <csignal>
#include <cstring>

#include "e2e/kt7_on_terminal.h"
#include "e2e/kt7_process.h"
#include "e2e/pty_screen.h"

namespace kt7::e2e {
namespace {

// Cells of the progress bar drawn on row 11.
int barCells(const PtyScreen& pty) {
  int n = 0;
  for (int c = 1; c <= 80; ++c) n += pty.text(11, c, 1) == "\u2588";
  return n;
}

// A signal ends the write through the normal shutdown: the terminal restored, the spill file
// gone, exit code 128 + n. A SIGKILL gives the program no chance; its supervising parent
// restores the terminal and says how the program ended.
TEST(SignalsDuringAWrite, LeaveTheTerminalRestoredAndNoFileBehind) {
  struct Case {
    int signal;
    bool killed;  // the program dies of it, rather than shutting down
  };
  const Case cases[] = {{SIGINT, false}, {SIGTERM, false}, {SIGHUP, false}, {SIGKILL, true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(strsignal(c.signal));
    TempDir tmp;
    // 32 KiB at 200 us a byte: a write of several seconds.
    auto pty = startKt7(tmp, {"--sim=prog=200"});
    passBanner(*pty);
    std::vector<pid_t> programs = childrenOf(pty->pid());
    ASSERT_EQ(programs.size(), 1u);
    pid_t program = programs[0];

    pty->send("3\r");
    ASSERT_TRUE(pty->waitForText(2, 4, " WRITE ")) << pty->dump();
    pty->send("\r\r\rY");
    ASSERT_TRUE(pty->waitUntil([&] { return barCells(*pty) >= 2; })) << pty->dump();
    ASSERT_LT(barCells(*pty), 40) << "the write ended before the signal";
    EXPECT_EQ(openTempFiles(program, tmp.path), 1);  // the spill file, still open

    kill(program, c.signal);
    EXPECT_EQ(pty->waitForExit(), 128 + c.signal) << pty->dump();
    EXPECT_EQ(pty->endedBySignal(), c.killed);
    EXPECT_TRUE(pty->waitUntil([&] { return processEnded(program); }));
    EXPECT_TRUE(pty->restored()) << pty->dump();
    EXPECT_FALSE(tmp.hasSpillFiles());
  }
}

}  // namespace
}  // namespace kt7::e2e
