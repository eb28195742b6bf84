#pragma once
// The console backend of a terminal: keys read from the terminal and parsed, the shift flags
// from where the terminal can report them, the cells drawn by the diff renderer. Either side
// may be absent: with no keyboard a wait for a key ends the run, with no screen nothing is drawn.
// While the window is too small for the screen, a notice covers it and keys are discarded.
#include <cstdint>
#include <functional>
#include <optional>
#include <vector>

#include "platform/console/console.h"
#include "platform/terminal/key_parser.h"
#include "platform/terminal/shift_tracking.h"
#include "platform/terminal/terminal_renderer.h"

namespace kt7::platform {

class TerminalBackend final : public ConsoleBackend {
 public:
  struct Setup {
    int keyboardFd = -1;  // where keys come from; -1: none
    int screenFd = -1;    // where the cells are drawn; -1: nothing is drawn
    ShiftMode mode = ShiftMode::kNoKeyboard;
    // The Linux console's shift state (the kernel's byte), read while waiting for keys.
    std::function<std::optional<std::uint8_t>()> linuxShift;
    // Monotonic nanoseconds, for the Esc time-out and the Shift+Enter hold.
    std::function<std::int64_t()> now;
  };
  // A lone ESC is the Esc key when nothing follows it this soon.
  static constexpr std::int64_t kEscTimeoutNs = 50'000'000;

  // `parser` and `early` carry what arrived while the terminal was being asked about its modes.
  TerminalBackend(Setup setup, KeyParser parser = {}, const std::vector<KeyEvent>& early = {});

  void pump(Console& console) override;
  void wait(Console& console) override;
  void present(Console& console) override;
  bool canGiveKeys() const override { return setup_.keyboardFd >= 0 && !keyboardClosed_; }
  // The clock's idle hook: keys are read and the screen drawn during long waits.
  void idle(Console& console);

 private:
  void readKeys();
  void checkWindow();

  Setup setup_;
  KeyParser parser_;
  ShiftTracker tracker_;
  TerminalRenderer renderer_;
  std::int64_t lastByteAt_ = 0;
  bool keyboardClosed_ = false;
  bool sizeKnown_ = false;
  bool tooSmall_ = false;
};

}  // namespace kt7::platform
