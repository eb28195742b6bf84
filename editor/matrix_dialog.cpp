#include <string>

#include "core/kt7.h"
#include "editor/editor.h"
#include "screen/screen.h"

namespace kt7 {
namespace {

constexpr int kMaxLines = 22;
constexpr int kMaxColumns = 18;

int clamp(int value, int low, int high) {
  return value < low ? low : value > high ? high : value;
}

void showText(Kt7& kt, int row, int col, const std::string& text) {
  setTextPosition(kt, row, col);
  print(kt, "%s", text.c_str());
}

}  // namespace

int numberField(Kt7& kt, int row, int col, int maxDigits) {
  std::string text;
  bool untouched = true;
  setTextPosition(kt, row, col);
  showCursor(kt, 1);
  for (;;) {
    std::uint16_t key = readKey(kt);
    int scan = key >> 8;
    int c = key & 0xFF;
    if (scan == kScanEsc) return -1;
    if (scan == kScanEnter) return text.empty() ? -2 : std::stoi(text);
    if (scan == kScanBackspace) {
      if (!text.empty()) text.pop_back();
      showText(kt, row, col, "        ");
      showText(kt, row, col, text);
      continue;
    }
    if (c >= '0' && c <= '9' && static_cast<int>(text.size()) < maxDigits) {
      // The first digit takes the place of the value printed after the prompt.
      if (untouched) showText(kt, row, col, std::string(10, ' '));
      untouched = false;
      text += static_cast<char>(c);
      showText(kt, row, col, text);
    }
  }
}

void matrixDialog(Kt7& kt) {
  ViewState& s = kt.view;
  for (;;) {
    setTextPosition(kt, 3, 4);
    print(kt, "Number of lines = %d", s.LinesSetting);
    int n = numberField(kt, 3, 22, 2);
    if (n == -1) return;
    n = n == -2 ? s.LinesSetting : clamp(n, 1, kMaxLines);
    setTextPosition(kt, 3, 4);
    print(kt, "Number of lines = %d", n);
    setTextPosition(kt, 5, 4);
    print(kt, "Number of columns = %d", s.ColumnsSetting);
    int m = numberField(kt, 5, 24, 2);
    if (m == -1) {
      // Back to the lines: what was typed there is dropped, and its digits with it.
      showText(kt, 3, 22, "  ");
      continue;
    }
    m = m == -2 ? s.ColumnsSetting : clamp(m, 1, kMaxColumns);
    s.LinesSetting = static_cast<std::int16_t>(n);
    s.ColumnsSetting = static_cast<std::int16_t>(m);
    return;
  }
}

}  // namespace kt7
