#include "platform/signals.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>

#include "platform/termination_state.h"
#include "platform/unwind.h"

namespace kt7::platform {

TerminationState g_termination;

namespace {

constexpr int kTerminating[] = {SIGINT, SIGTERM, SIGHUP};

volatile std::sig_atomic_t g_windowChanged = 0;
int g_wake[2] = {-1, -1};

int g_terminationGuards = 0;
struct sigaction g_oldTerminating[3];
int g_windowGuards = 0;
struct sigaction g_oldWindow;

void wake() {
  int saved = errno;
  if (g_wake[1] >= 0) {
    char byte = 1;
    ssize_t ignored = write(g_wake[1], &byte, 1);  // a full pipe already wakes the poll
    (void)ignored;
  }
  errno = saved;
}

extern "C" void onTerminating(int sig) {
  if (g_termination.signal == 0) g_termination.signal = sig;
  wake();
}

extern "C" void onWindowChange(int) {
  g_windowChanged = 1;
  wake();
}

void openWakePipe() {
  if (g_wake[0] >= 0) return;
  if (pipe2(g_wake, O_CLOEXEC | O_NONBLOCK) != 0) g_wake[0] = g_wake[1] = -1;
}

void install(int sig, void (*handler)(int), struct sigaction* old) {
  struct sigaction action {};
  action.sa_handler = handler;
  sigemptyset(&action.sa_mask);
  // Restarted system calls keep file and serial I/O elsewhere free of EINTR; poll(2) and sleeps
  // return early all the same, and the wake pipe covers the rest.
  action.sa_flags = SA_RESTART;
  sigaction(sig, &action, old);
}

}  // namespace

TerminationSignals::TerminationSignals() {
  if (g_terminationGuards++ > 0) return;
  openWakePipe();
  for (int i = 0; i < 3; ++i) install(kTerminating[i], onTerminating, &g_oldTerminating[i]);
}

TerminationSignals::~TerminationSignals() {
  if (--g_terminationGuards > 0) return;
  for (int i = 0; i < 3; ++i) sigaction(kTerminating[i], &g_oldTerminating[i], nullptr);
}

WindowChangeSignal::WindowChangeSignal() {
  if (g_windowGuards++ > 0) return;
  openWakePipe();
  install(SIGWINCH, onWindowChange, &g_oldWindow);
}

WindowChangeSignal::~WindowChangeSignal() {
  if (--g_windowGuards > 0) return;
  sigaction(SIGWINCH, &g_oldWindow, nullptr);
}

int terminationSignal() {
  return g_termination.signal;
}

void throwIfTerminated() {
  if (g_termination.signal == 0 || g_termination.thrown) return;
  g_termination.thrown = true;
  throw Terminated{g_termination.signal};
}

void watchTermination(Clock& clock) {
  clock.onIdle(throwIfTerminated);
}

bool takeWindowChange() {
  if (g_windowChanged == 0) return false;
  g_windowChanged = 0;
  return true;
}

int signalWakeFd() {
  return g_wake[0];
}

void drainSignalWake() {
  char buffer[64];
  if (g_wake[0] < 0) return;
  while (read(g_wake[0], buffer, sizeof buffer) > 0) {
  }
}

}  // namespace kt7::platform
