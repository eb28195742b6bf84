#include <cstring>
#include <string>

#include "core/kt7.h"
#include "editor/buffer_view.h"
#include "platform/console/attributes.h"
#include "screen/screen.h"

namespace kt7 {
namespace {

using platform::kFrameAttr;
using platform::kLabelAttr;
using platform::kTextAttr;

constexpr const char* kFlexDecimalHeading =
    "ADRS   +00 +01 +02 +03 +04 +05 +06 +07 +08 +09 +0A +0B +0C +0D +0E +0F +10 +11";
constexpr const char* kFlexHexHeading =
    "ADRS   +0 +1 +2 +3 +4 +5 +6 +7 +8 +9 +A +B +C +D +E +F+10+11";
constexpr const char* kNormalDecimalHeading =
    "ADRS     +00 +01 +02 +03 +04 +05 +06 +07 +08 +09 +0A +0B +0C +0D +0E +0F";
constexpr const char* kNormalHexHeading =
    "ADRS     +0 +1 +2 +3 +4 +5 +6 +7 +8 +9 +A +B +C +D +E +F   0123456789abcdef ";
constexpr int kNormalDecimalHeadingLength = 72;
constexpr int kNormalHexHeadingLength = 75;

constexpr const char* kKeyBar =
    " LOAD   SAVE   MOVE   FILL      SWAP   ADRS  MATRIX                  CLEAR";
constexpr int kKeyBarFields[] = {3, 10, 17, 24, 34, 41, 48, 72};  // F1 to F7 and F10

// The first `length` cells of `text`, blank where the text is shorter.
void writePadded(Kt7& kt, int row, int col, const char* text, int length, std::uint8_t attr) {
  std::string cells(text, std::min<std::size_t>(std::strlen(text), length));
  cells.resize(static_cast<std::size_t>(length), ' ');
  writeText(kt, row, col, cells.c_str(), length, attr);
}

// Row 1 of the full screen: the page sizes of PgDn and PgUp, and the mode label.
void drawFullScreenTop(Kt7& kt, const char* modeLabel) {
  const ViewState& s = kt.view;
  int page = s.LinesSetting * s.BytesPerLine;
  setTextPosition(kt, 1, 3);
  print(kt, "[Page_Down]=+%X", page);
  setTextPosition(kt, 1, 23);
  print(kt, "[Page_Up]=-%X", page);
  writeText(kt, 1, 39, modeLabel, static_cast<int>(std::strlen(modeLabel)), kLabelAttr);
}

void drawKeyBar(Kt7& kt) {
  writeText(kt, 25, 3, kKeyBar, 74, kTextAttr);
  for (int col : kKeyBarFields) paintSpan(kt, 25, col, 6, platform::kTextAttr, true);
  // In the main screen the status panel puts ERASE and PROTECT into these two fields.
  writeText(kt, 25, 55, kt.screen.FullScreenEditor ? " MODE     RADIX " : "                ", 16,
            kTextAttr);
  paintSpan(kt, 25, 55, 6, platform::kTextAttr, true);
  paintSpan(kt, 25, 65, 6, platform::kTextAttr, true);
}

}  // namespace

void drawViewHeader(Kt7& kt) {
  ViewState& s = kt.view;
  setTextPosition(kt, s.FirstRow - 2, 55);
  print(kt, "Current Address = %06lX",
        static_cast<unsigned long>(static_cast<std::uint32_t>(kt.store.CurrentAddress)));
  int headingRow = s.FirstRow - 1;
  if (s.FlexLayout && kt.screen.FullScreenEditor) {
    int n = s.BytesPerLine;
    s.HexStartColumn = 9;
    s.AsciiStartColumn = static_cast<std::int16_t>(3 * n + 9);
    if (s.DecimalRadix) {
      writePadded(kt, headingRow, 2, kFlexDecimalHeading, 4 * n + 7, kLabelAttr);
    } else {
      writePadded(kt, headingRow, 2, kFlexHexHeading, 3 * n + 7, kLabelAttr);
      int centre = n >= 11 ? (n - 9) / 2 : 0;
      writeText(kt, headingRow, 3 * n + 9 + centre, "< ASCII > ", 10, kLabelAttr);
    }
    drawFullScreenTop(kt, s.DecimalRadix ? "< FLEX/DEC >" : "< FLEX/HEX >");
    return;
  }
  s.HexStartColumn = 11;
  s.AsciiStartColumn = 61;
  if (s.DecimalRadix)
    writeText(kt, headingRow, 2, kNormalDecimalHeading, kNormalDecimalHeadingLength, kLabelAttr);
  else
    writeText(kt, headingRow, 2, kNormalHexHeading, kNormalHexHeadingLength, kLabelAttr);
  if (kt.screen.FullScreenEditor)
    drawFullScreenTop(kt, s.DecimalRadix ? "< NORMAL/DEC >" : "< NORMAL/HEX >");
}

void layoutView(Kt7& kt, int firstRow, int lines) {
  ViewState& s = kt.view;
  s.FirstRow = static_cast<std::int16_t>(firstRow);
  s.ViewLines = static_cast<std::int16_t>(lines);
  s.LastRow = static_cast<std::int16_t>(firstRow + lines - 1);
  drawViewHeader(kt);
  drawKeyBar(kt);
  drawEditHint(kt);
}

void drawEditHint(Kt7& kt) {
  const ViewState& s = kt.view;
  const std::string border(13, static_cast<char>(0xC4));
  if (s.EditorInactive) {
    writeText(kt, 24, 67, border.c_str(), 13, kFrameAttr);
    writeText(kt, 24, 67, " [HOME]=EDIT ", 13, kLabelAttr);
  } else if (kt.screen.FullScreenEditor) {
    // With 22 lines row 24 holds data.
    if (s.LinesSetting <= 21) writeText(kt, 24, 68, " [ESC]=MENU ", 12, kLabelAttr);
  } else {
    writeText(kt, 24, 67, border.c_str(), 13, kFrameAttr);
    writeText(kt, 24, 68, " [ESC]=MENU ", 12, kLabelAttr);
  }
}

}  // namespace kt7
