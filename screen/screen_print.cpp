#include "screen/screen.h"

#include <cstdarg>
#include <cstdio>

#include "core/screen_context.h"

namespace kt7 {

void print(ScreenContext& kt, const char* format, ...) {
  // More than a whole screen of text is never printed at once.
  char text[platform::kRows * platform::kColumns + 1];
  va_list args;
  va_start(args, format);
  std::vsnprintf(text, sizeof text, format, args);
  va_end(args);

  platform::Console& console = kt.console;
  for (const char* p = text; *p != 0; ++p) {
    if (*p == '\n') {
      setTextPosition(kt, console.cursorRow + 1, 1);
      continue;
    }
    int row = console.cursorRow;
    int col = console.cursorCol;
    if (row >= 1 && row <= platform::kRows && col >= 1 && col <= platform::kColumns)
      console.at(row, col).ch = static_cast<std::uint8_t>(*p);
    // Like the video BIOS, a character in the last column takes the position to the next row.
    if (col >= platform::kColumns)
      setTextPosition(kt, row + 1, 1);
    else
      setTextPosition(kt, row, col + 1);
  }
}

}  // namespace kt7
