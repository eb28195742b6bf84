#include "screen/screen.h"

#include "core/screen_context.h"
#include "platform/console/attributes.h"

namespace kt7 {
namespace {

constexpr char kBlanks25[] = "                         ";
static_assert(sizeof kBlanks25 == 26);

}  // namespace

int askYesNo(ScreenContext& kt, int row, int col) {
  setTextPosition(kt, row, col);
  print(kt, " Are you sure? (Y/N) Y");
  // The cursor sits on the default answer.
  setTextPosition(kt, row, col + 21);
  showCursor(kt, 1);
  int result;
  // A key without a character is no answer: neither its 0 nor the scan code read after it (Alt+2
  // would read as "y", Shift+F6 as "Y"), nor a scan code an earlier key wait left unread.
  kt.screen.pendingScanCode = -1;
  for (;;) {
    int c = readChar(kt);
    if (c == 0) {
      readChar(kt);
      continue;
    }
    if (c >= 'a' && c <= 'z') c -= 'a' - 'A';
    if (c == 'Y' || c == kCharEnter) {
      result = 0;
      break;
    }
    if (c == 'N' || c == kCharEsc) {
      writeText(kt, row, col, kBlanks25, 25, platform::kTextAttr);
      result = c == 'N' ? -1 : kCharEsc;
      break;
    }
  }
  showCursor(kt, 0);
  return result;
}

void showRangeBox(ScreenContext& kt, int row, int col, std::int32_t romStart, std::int32_t romEnd,
                  std::int32_t bufferStart) {
  char top[21];
  char bottom[21];
  top[0] = static_cast<char>(0xDA);
  bottom[0] = static_cast<char>(0xC0);
  for (int i = 1; i < 20; ++i) top[i] = bottom[i] = static_cast<char>(0xC4);
  top[20] = static_cast<char>(0xBF);
  bottom[20] = static_cast<char>(0xD9);
  const char side[] = {static_cast<char>(0xB3), 0};

  clearWindow(kt, row, col, row + 5, col + 20, platform::kTextAttr);
  writeText(kt, row, col, top, 21, platform::kFrameAttr);
  for (int i = 1; i <= 4; ++i) {
    writeCells(kt, row + i, col, side, 1, platform::kFrameAttr);
    writeCells(kt, row + i, col + 20, side, 1, platform::kFrameAttr);
  }
  writeText(kt, row + 5, col, bottom, 21, platform::kFrameAttr);
  auto hex = [](std::int32_t v) {
    return static_cast<unsigned long>(static_cast<std::uint32_t>(v));
  };
  setTextPosition(kt, row + 1, col + 1);
  print(kt, "ROM_Start  = %06lX", hex(romStart));
  setTextPosition(kt, row + 2, col + 1);
  print(kt, "ROM_End    = %06lX", hex(romEnd));
  setTextPosition(kt, row + 3, col + 1);
  print(kt, "BUFF_Start = %06lX", hex(bufferStart));
  writeText(kt, row + 4, col + 1, " [Enter]=Execute", 17, platform::kLabelAttr);
}

}  // namespace kt7
