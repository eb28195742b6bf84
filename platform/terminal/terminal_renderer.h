#pragma once
// The console's cells as terminal output: only the cells that changed since the last frame are
// sent, the colours as ANSI SGR, the characters as UTF-8, then the cursor as the model has it.
#include <cstdint>
#include <string>

#include "platform/console/console.h"

namespace kt7::platform {

// The SGR sequence of a PC attribute byte (BGR colour numbers to ANSI RGB; bright colours as
// 90+ and 100+), for example 0x07 gives "\x1b[37;40m".
std::string sgrOf(std::uint8_t attr);

// The plain notice shown instead of the screen while the window is smaller than 80 x 25.
std::string smallWindowNotice(int columns, int rows);

class TerminalRenderer {
 public:
  // The output that brings the terminal from the last frame to the console's cells.
  std::string render(const Console& console);
  // The terminal's contents are unknown (first frame, resize, notice): the next frame clears
  // the screen and sends every cell.
  void invalidate() { valid_ = false; }

 private:
  bool valid_ = false;
  Cell front_[kRows][kColumns];
  int sgr_ = -1;  // the attribute the terminal draws in, -1 unknown
  int cursorRow_ = 0, cursorCol_ = 0;
  int cursorShown_ = -1;  // -1 unknown
};

}  // namespace kt7::platform
