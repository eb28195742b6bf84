#include "platform/terminal/terminal_modes.h"

#include <unistd.h>

#include <algorithm>
#include <csignal>
#include <cstdlib>
#include <cstring>

#include "platform/terminal/tty_io.h"

namespace kt7::platform {
namespace {

// A copy of what restore() would do, kept where a crash handler can reach it without taking a
// lock or allocating.
struct Emergency {
  volatile std::sig_atomic_t armed = 0;
  int termiosFd = -1;
  int writeFd = -1;
  bool raw = false;
  termios saved{};
  char off[256] = {};
  std::size_t offLength = 0;
};
Emergency g_emergency;

void emergencyRestore() {
  if (!g_emergency.armed) return;
  g_emergency.armed = 0;
  std::size_t done = 0;
  while (done < g_emergency.offLength) {
    ssize_t n = write(g_emergency.writeFd, g_emergency.off + done, g_emergency.offLength - done);
    if (n <= 0) break;
    done += static_cast<std::size_t>(n);
  }
  if (g_emergency.raw) tcsetattr(g_emergency.termiosFd, TCSANOW, &g_emergency.saved);
}

extern "C" void onCrash(int sig) {
  emergencyRestore();
  // SA_RESETHAND has put the default action back, SA_NODEFER lets it through at once.
  raise(sig);
}

extern "C" void atExit() {
  emergencyRestore();
}

void installCrashHandlers() {
  static bool installed = false;
  if (installed) return;
  installed = true;
  std::atexit(atExit);
  struct sigaction action {};
  action.sa_handler = onCrash;
  sigemptyset(&action.sa_mask);
  action.sa_flags = SA_RESETHAND | SA_NODEFER;
  for (int sig : {SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT}) sigaction(sig, &action, nullptr);
}

}  // namespace

TerminalModes::TerminalModes(int termiosFd, int writeFd)
    : termiosFd_(termiosFd), writeFd_(writeFd) {
  if (tcgetattr(termiosFd_, &saved_) == 0) {
    termios raw = saved_;
    cfmakeraw(&raw);
    raw.c_lflag |= ISIG;
    raw.c_cc[VSUSP] = _POSIX_VDISABLE;
    raw.c_cc[VQUIT] = _POSIX_VDISABLE;
    raw.c_cc[VMIN] = 0;
    raw.c_cc[VTIME] = 0;
    raw_ = tcsetattr(termiosFd_, TCSANOW, &raw) == 0;
  }
  installCrashHandlers();
  publish();
}

TerminalModes::~TerminalModes() {
  restore();
}

void TerminalModes::enter(std::string_view on, std::string_view off) {
  writeAll(writeFd_, on);
  off_.insert(0, off);
  publish();
}

void TerminalModes::restore() {
  if (restored_) return;
  restored_ = true;
  g_emergency.armed = 0;
  writeAll(writeFd_, off_);
  // The termios last: a supervising parent takes the terminal's own modes back as the sign that
  // the rest was restored too. TCSAFLUSH drops keys still encoded for the protocols just left.
  if (raw_) tcsetattr(termiosFd_, TCSAFLUSH, &saved_);
}

void TerminalModes::publish() {
  g_emergency.armed = 0;
  g_emergency.termiosFd = termiosFd_;
  g_emergency.writeFd = writeFd_;
  g_emergency.raw = raw_;
  g_emergency.saved = saved_;
  g_emergency.offLength = std::min(off_.size(), sizeof g_emergency.off);
  std::memcpy(g_emergency.off, off_.data(), g_emergency.offLength);
  g_emergency.armed = !restored_;
}

}  // namespace kt7::platform
