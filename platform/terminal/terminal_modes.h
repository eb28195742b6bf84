#pragma once
// The terminal's modes for the time of a run: raw keyboard input through termios, and the escape
// sequences that switch modes on (alternate screen, keyboard protocols). Everything is undone
// when the object goes, and also when the process crashes or calls exit() with it still alive.
#include <termios.h>

#include <string>
#include <string_view>

namespace kt7::platform {

// Restores a terminal left behind by a process that can no longer do it itself: keyboard
// protocols off, cursor shown, autowrap on, colours reset, main screen back. The Linux console
// gets only the screen part: it knows no keyboard protocols and might show their sequences.
inline constexpr std::string_view kRestoreKeyboard = "\x1b[<u\x1b[>4m";
inline constexpr std::string_view kRestoreScreen = "\x1b[?7h\x1b[?25h\x1b[0m\x1b[?1049l";

class TerminalModes {
 public:
  // Puts the terminal on `termiosFd` into raw mode; mode sequences are written to `writeFd`.
  // Ctrl+C still raises SIGINT (Ctrl+Z and Ctrl+\ are off, so a suspended or dumped run cannot
  // leave the terminal raw).
  TerminalModes(int termiosFd, int writeFd);
  ~TerminalModes();
  TerminalModes(const TerminalModes&) = delete;
  TerminalModes& operator=(const TerminalModes&) = delete;

  // Sends `on` now and remembers `off` for the way out (undone in the reverse order).
  void enter(std::string_view on, std::string_view off);
  // Undoes everything now; later calls do nothing.
  void restore();

 private:
  void publish();

  int termiosFd_;
  int writeFd_;
  bool raw_ = false;
  bool restored_ = false;
  termios saved_{};
  std::string off_;
};

}  // namespace kt7::platform
