// The built kt7 as processes on a terminal: however they end, nothing of theirs is left behind.
#include <gtest/gtest.h>
#include <sys/resource.h>

#include <csignal>
#include <cstring>

#include "e2e/kt7_process.h"
#include "e2e/pty_screen.h"
#include "harness/sim_process.h"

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

// A SIGKILL of the supervising parent alone: the program notices, ends through its normal
// shutdown and gives the terminal back, instead of running on as an orphan that reads the
// shell's keys. A shell stays the terminal's session leader meanwhile, as in a real login.
TEST(ProgramProcesses, TheProgramEndsWhenItsSupervisorIsKilled) {
  TempDir tmp;
  const std::string script = std::string("KT7_BEEP=off TMP=") + tmp.path + " " + KT7_BINARY +
                             " --sim --dump-screen; exec sleep 60";
  auto pty = PtyScreen::start({"/bin/sh", "-c", script});
  ASSERT_TRUE(pty->waitForText(16, 5, kBanner)) << pty->dump();
  std::vector<pid_t> shellChildren = childrenOf(pty->pid());
  ASSERT_EQ(shellChildren.size(), 1u);
  pid_t supervisor = shellChildren[0];
  std::vector<pid_t> programs = childrenOf(supervisor);
  ASSERT_EQ(programs.size(), 1u);
  pid_t program = programs[0];

  kill(supervisor, SIGKILL);
  EXPECT_TRUE(pty->waitUntil([&] { return processEnded(program); })) << pty->dump();
  // The final screen after the terminal is restored: the run went through its whole way out.
  EXPECT_TRUE(pty->waitUntil([&] { return pty->screen().find("Q. QUIT") > 0; })) << pty->dump();
  EXPECT_TRUE(pty->restored());
  EXPECT_FALSE(tmp.hasSpillFiles());
  if (!processEnded(program)) kill(program, SIGKILL);
}

// The shell learns how the program ended: the supervisor dies of the signal that killed it. A
// signal the program handles still ends it through its shutdown, with its exit code.
TEST(ProgramProcesses, TheSupervisorPassesOnTheSignalThatKilledTheProgram) {
  noCoreFiles();
  struct Case {
    int signal;
    bool killed;  // the program dies of it (rather than shutting down and exiting 128 + n)
  };
  for (const Case& c :
       {Case{SIGKILL, true}, Case{SIGSEGV, true}, Case{SIGABRT, true}, Case{SIGTERM, false}}) {
    SCOPED_TRACE(strsignal(c.signal));
    TempDir tmp;
    auto pty = startKt7(tmp, {"--sim"});
    pid_t program = programAtBanner(*pty);
    ASSERT_GT(program, 0) << pty->dump();
    kill(program, c.signal);
    EXPECT_EQ(pty->waitForExit(), 128 + c.signal);
    EXPECT_EQ(pty->endedBySignal(), c.killed);
    EXPECT_TRUE(pty->restored());
  }
}

// Two programs on one line: the second is refused at start-up, before it sends a byte, and the
// first carries on. The tests run as root here, which the lock holds for as well.
TEST(ProgramProcesses, ASecondProgramOnTheSameLineIsRefused) {
  test::SimProcess sim({"chip=MBM29F040"});
  ASSERT_TRUE(sim.device().starts_with("/dev/")) << sim.device();
  TempDir tmp;
  auto first = PtyScreen::start(
      {KT7_BINARY}, {.env = {"KT7_BEEP=off", "TMP=" + tmp.path, "KT7_COM1=" + sim.device()}});
  ASSERT_TRUE(first->waitForText(16, 5, kBanner)) << first->dump();

  auto second = PtyScreen::start(
      {KT7_BINARY}, {.env = {"KT7_BEEP=off", "TMP=" + tmp.path, "KT7_COM1=" + sim.device()}});
  EXPECT_EQ(second->waitForExit(), 1);
  EXPECT_TRUE(second->restored());
  EXPECT_GT(
      second->screen().find("kt7: " + sim.device() + ": the line is in use by another program"), 0)
      << second->dump();

  // The first still talks to the programmer: Auto Selection finds the chip in the socket.
  first->send("x");
  ASSERT_TRUE(first->waitForText(16, 5, "\u2500\u2500\u2500")) << first->dump();
  first->send("1\r");
  ASSERT_TRUE(first->waitForText(3, 3, "Auto Selection by ID code.")) << first->dump();
  first->send("\r");
  EXPECT_TRUE(first->waitForText(2, 68, "MBM29F040")) << first->dump();
  first->send("q\r");
  EXPECT_EQ(first->waitForExit(), 0);
}

}  // namespace
}  // namespace kt7::e2e
