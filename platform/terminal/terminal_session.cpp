#include "platform/terminal/terminal_session.h"

#include <time.h>
#include <unistd.h>

#include "platform/terminal/keyboard_probe.h"
#include "platform/terminal/linux_console.h"
#include "platform/terminal/terminal_backend.h"
#include "platform/terminal/terminal_modes.h"
#include "platform/terminal/terminal_speaker.h"

namespace kt7::platform {
namespace {
// Long enough for a terminal at the far end of a slow link to answer its device attributes.
constexpr int kProbeTimeoutMs = 1000;

std::int64_t monotonicNs() {
  timespec ts{};
  clock_gettime(CLOCK_MONOTONIC, &ts);
  return static_cast<std::int64_t>(ts.tv_sec) * 1'000'000'000 + ts.tv_nsec;
}
}  // namespace

TerminalSession::~TerminalSession() {
  speaker_.reset();
  backend_.reset();
  modes_.reset();
}

ConsoleBackend& TerminalSession::backend() {
  return *backend_;
}

Speaker& TerminalSession::speaker() {
  return *speaker_;
}

std::unique_ptr<TerminalSession> openTerminal(Clock& clock, Console& console, const EnvLookup& env,
                                              int keyboardFd, int screenFd) {
  bool keys = keyboardFd >= 0 && isatty(keyboardFd);
  bool screen = screenFd >= 0 && isatty(screenFd);
  if (!keys && !screen) return nullptr;

  std::unique_ptr<TerminalSession> session(new TerminalSession);
  int tty = keys ? keyboardFd : screenFd;
  // Mode sequences and the bell go where the screen is; without a screen, to the keyboard's
  // terminal, so that redirected output stays clean.
  int writeFd = screen ? screenFd : tty;
  session->modes_ = std::make_unique<TerminalModes>(tty, writeFd);
  bool linuxConsole = isLinuxConsole(tty);
  if (screen) {
    // The screen is cleared before leaving: the Linux console has no alternate screen.
    session->modes_->enter("\x1b[?1049h\x1b[?7l\x1b[?25l\x1b[0m\x1b[2J",
                           "\x1b[0m\x1b[2J\x1b[H\x1b[?7h\x1b[?25h\x1b[?1049l");
  }

  KeyboardProbe probe;
  probe.mode = ShiftMode::kNoKeyboard;
  if (keys) {
    probe = probeKeyboard(tty, writeFd, linuxConsole, kProbeTimeoutMs);
    session->modes_->enter(keyboardModeOn(probe.mode), keyboardModeOff(probe.mode));
  }
  session->mode_ = probe.mode;
  session->draws_ = screen;

  TerminalBackend::Setup setup;
  setup.keyboardFd = keys ? keyboardFd : -1;
  setup.screenFd = screen ? screenFd : -1;
  setup.mode = probe.mode;
  if (linuxConsole) setup.linuxShift = [tty] { return linuxShiftState(tty); };
  setup.now = monotonicNs;
  session->backend_ =
      std::make_shared<TerminalBackend>(std::move(setup), std::move(probe.parser), probe.early);
  session->speaker_ = std::make_unique<TerminalSpeaker>(writeFd, linuxConsole, env("KT7_BEEP"));

  // The clock keeps its hooks for good; this one goes quiet with the session.
  std::weak_ptr<TerminalBackend> weak = session->backend_;
  clock.onIdle([weak, &console] {
    if (auto backend = weak.lock()) backend->idle(console);
  });
  return session;
}

}  // namespace kt7::platform
