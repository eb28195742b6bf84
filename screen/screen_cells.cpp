#include "screen/screen.h"

#include "core/screen_context.h"
#include "platform/console/attributes.h"

namespace kt7 {
namespace {

// Callers keep within the screen; a cell outside it is dropped rather than written past the grid.
bool onScreen(int row, int col) {
  return row >= 1 && row <= platform::kRows && col >= 1 && col <= platform::kColumns;
}

void putCell(ScreenContext& kt, int row, int col, char ch, std::uint8_t attr) {
  if (onScreen(row, col)) kt.console.at(row, col) = {static_cast<std::uint8_t>(ch), attr};
}

std::uint8_t cellChar(ScreenContext& kt, int row, int col) {
  return onScreen(row, col) ? kt.console.at(row, col).ch : ' ';
}

}  // namespace

void writeText(ScreenContext& kt, int row, int col, const char* text, int length,
               std::uint8_t attr) {
  for (int i = 0; i < length; ++i) putCell(kt, row, col + i, text[i], attr);
}

void writeCells(ScreenContext& kt, int row, int col, const char* text, int limit,
                std::uint8_t attr) {
  for (int i = 0; text[i] != 0 && (limit == 0 || i < limit); ++i) {
    setCursor(kt, row, col + i);
    putCell(kt, row, col + i, text[i], attr);
  }
}

void setTextPosition(ScreenContext& kt, int row, int col) {
  setCursor(kt, row, col);
}

void setCursor(ScreenContext& kt, int row, int col) {
  kt.console.cursorRow = row;
  kt.console.cursorCol = col;
}

void showCursor(ScreenContext& kt, int on) {
  kt.console.cursorVisible = on != 0;
}

void clearWindow(ScreenContext& kt, int top, int left, int bottom, int right, std::uint8_t attr) {
  for (int row = top; row <= bottom; ++row)
    for (int col = left; col <= right; ++col) putCell(kt, row, col, ' ', attr);
}

void scrollWindowUp(ScreenContext& kt, int top, int left, int bottom, int right) {
  platform::Console& console = kt.console;
  for (int row = top; row < bottom; ++row)
    for (int col = left; col <= right; ++col)
      if (onScreen(row + 1, col) && onScreen(row, col))
        console.at(row, col) = console.at(row + 1, col);
  for (int col = left; col <= right; ++col) putCell(kt, bottom, col, ' ', platform::kBlankAttr);
}

void scrollWindowDown(ScreenContext& kt, int top, int left, int bottom, int right) {
  platform::Console& console = kt.console;
  for (int row = bottom; row > top; --row)
    for (int col = left; col <= right; ++col)
      if (onScreen(row - 1, col) && onScreen(row, col))
        console.at(row, col) = console.at(row - 1, col);
  for (int col = left; col <= right; ++col) putCell(kt, top, col, ' ', platform::kBlankAttr);
}

void paintSpan(ScreenContext& kt, int row, int col, int count, std::uint8_t attr,
               bool asBackground) {
  constexpr int kMaxSpan = 100;
  std::uint8_t painted = asBackground ? static_cast<std::uint8_t>(attr << 4) : attr;
  if (count > kMaxSpan) count = kMaxSpan;
  char work[kMaxSpan];
  for (int i = 0; i < count; ++i) {
    setCursor(kt, row, col + i);
    work[i] = static_cast<char>(cellChar(kt, row, col + i));
  }
  writeText(kt, row, col, work, count, painted);
}

void paintFrame(ScreenContext& kt, int row, int col, int width, int height, std::uint8_t colour) {
  int bottom = row + height - 1;
  int right = col + width - 1;
  paintSpan(kt, row, col, width, colour, true);
  paintSpan(kt, bottom, col, width, colour, true);
  for (int r = row + 1; r <= bottom - 1; ++r) {
    paintSpan(kt, r, col, 1, colour, true);
    paintSpan(kt, r, right, 1, colour, true);
  }
}

}  // namespace kt7
