#pragma once
// The terminal for one run of the program. openTerminal() takes standard input and output as
// they are: keys come from standard input only when it is a terminal, and the screen is drawn
// only when standard output is one. It sets raw mode, switches to the alternate screen, asks
// the terminal how Shift can be read, and puts all of it back when the session goes (also on a
// signal, which unwinds to the top as Terminated, and on a crash).
//
// Wiring in main, in this order:
//   int main(argc, argv) { return runSupervised([&] { return run(argc, argv); }); }
//   run():
//     RealClock clock;
//     TerminationSignals signals;  watchTermination(clock);  // headless runs end on signals too
//     HeadlessInput headless;  Console console(headless);  SilentSpeaker silent;
//     auto terminal = openTerminal(clock, console, env);    // nullptr: no terminal at all
//     if (terminal) console.setBackend(terminal->backend());
//     Speaker& speaker = terminal ? terminal->speaker() : silent;
//     ... the program; at the top catch Terminated (exit 128 + signal, after the normal
//     shutdown) and InputExhausted (exit 3) ...
//     terminal.reset();  console.setBackend(headless);  // terminal restored
//     ... then print the final screen if asked
// The console must outlive the session.
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "platform/console/console.h"
#include "platform/console/speaker.h"
#include "platform/signals.h"
#include "platform/terminal/shift_tracking.h"
#include "platform/time/clock.h"

namespace kt7::platform {

class TerminalBackend;
class TerminalModes;
class TerminalSpeaker;

// The environment, as the program sees it (KT7_BEEP is read here).
using EnvLookup = std::function<std::optional<std::string>(const std::string& name)>;

class TerminalSession {
 public:
  ~TerminalSession();
  TerminalSession(const TerminalSession&) = delete;
  TerminalSession& operator=(const TerminalSession&) = delete;

  // The console backend: the terminal's keys and screen.
  ConsoleBackend& backend();
  // The beep: the Linux console's tone or the bell; silent with KT7_BEEP=off.
  Speaker& speaker();
  // How Shift is read on this terminal, as one line for the help text.
  const char* modeName() const { return shiftModeName(mode_); }
  bool drawsScreen() const { return draws_; }

 private:
  friend std::unique_ptr<TerminalSession> openTerminal(Clock&, Console&, const EnvLookup&, int,
                                                       int);
  TerminalSession() = default;

  TerminationSignals terminationSignals_;
  WindowChangeSignal windowSignal_;
  std::unique_ptr<TerminalModes> modes_;
  std::shared_ptr<TerminalBackend> backend_;
  std::unique_ptr<TerminalSpeaker> speaker_;
  ShiftMode mode_ = ShiftMode::kNoKeyboard;
  bool draws_ = false;
};

// Opens the terminal on `keyboardFd` and `screenFd` (standard input and output by default) and
// hooks its drawing and key reading into `clock`'s idle work. nullptr when neither is a
// terminal: a headless run, which uses HeadlessInput and a SilentSpeaker.
std::unique_ptr<TerminalSession> openTerminal(Clock& clock, Console& console, const EnvLookup& env,
                                              int keyboardFd = 0, int screenFd = 1);

}  // namespace kt7::platform
