#include "platform/terminal/terminal_supervisor.h"

#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <iostream>

#include "platform/terminal/linux_console.h"
#include "platform/terminal/terminal_modes.h"
#include "platform/terminal/tty_io.h"

namespace kt7::platform {
namespace {

constexpr int kForwarded[] = {SIGINT, SIGTERM, SIGHUP};
volatile pid_t g_child = 0;

extern "C" void forward(int sig) {
  if (g_child > 0) kill(g_child, sig);
}

bool sameModes(const termios& a, const termios& b) {
  if (a.c_iflag != b.c_iflag || a.c_oflag != b.c_oflag || a.c_cflag != b.c_cflag ||
      a.c_lflag != b.c_lflag)
    return false;
  for (int i = 0; i < NCCS; ++i)
    if (a.c_cc[i] != b.c_cc[i]) return false;
  return true;
}

int statusOf(int status) {
  if (WIFEXITED(status)) return WEXITSTATUS(status);
  if (WIFSIGNALED(status)) return 128 + WTERMSIG(status);
  return 1;
}

// Ends this process by the signal that ended the program, so that the shell reports it as it
// would have reported the program's own death. No core file: the program's is the one that
// tells something.
[[noreturn]] void dieOf(int sig) {
  rlimit none{0, 0};
  setrlimit(RLIMIT_CORE, &none);
  std::signal(sig, SIG_DFL);
  sigset_t set;
  sigemptyset(&set);
  sigaddset(&set, sig);
  sigprocmask(SIG_UNBLOCK, &set, nullptr);
  raise(sig);
  _exit(128 + sig);  // a signal whose default is not to end the process
}

}  // namespace

int runSupervised(const std::function<int()>& program) {
  int tty = terminalFd();
  termios saved{};
  if (tty < 0 || tcgetattr(tty, &saved) != 0) return program();

  // What is still buffered would otherwise be written twice, once by each process.
  std::cout.flush();
  std::cerr.flush();
  std::fflush(nullptr);
  pid_t supervisor = getpid();
  pid_t child = fork();
  if (child < 0) return program();
  if (child == 0) {
    // Without its supervisor (a SIGKILL of it) the program would run on as an orphan that owns
    // the terminal: the hang-up makes it end through its normal shutdown instead.
    prctl(PR_SET_PDEATHSIG, SIGHUP);
    if (getppid() != supervisor) std::exit(128 + SIGHUP);
    std::exit(program());
  }

  struct sigaction old[3];
  struct sigaction action {};
  action.sa_handler = forward;
  sigemptyset(&action.sa_mask);
  action.sa_flags = SA_RESTART;
  g_child = child;
  for (int i = 0; i < 3; ++i) sigaction(kForwarded[i], &action, &old[i]);

  int status = 0;
  while (waitpid(child, &status, 0) < 0 && errno == EINTR) {
  }
  g_child = 0;

  termios now{};
  if (tcgetattr(tty, &now) == 0 && !sameModes(now, saved)) {
    if (!isLinuxConsole(tty)) writeAll(tty, kRestoreKeyboard);
    writeAll(tty, kRestoreScreen);
    tcsetattr(tty, TCSAFLUSH, &saved);
  }
  for (int i = 0; i < 3; ++i) sigaction(kForwarded[i], &old[i], nullptr);
  if (WIFSIGNALED(status)) dieOf(WTERMSIG(status));
  return statusOf(status);
}

}  // namespace kt7::platform
