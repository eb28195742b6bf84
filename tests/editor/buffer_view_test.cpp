#include "editor/buffer_view.h"
#include "core/kt7.h"

#include <gtest/gtest.h>

#include <string>

#include "buffer/buffer_rig.h"
#include "buffer/buffer_store.h"

namespace kt7::test {
namespace {

const std::string kBlankHexFields = [] {
  std::string s;
  for (int i = 0; i < 16; ++i) s += "FF ";
  return s;
}();

std::string blankPanelLine(const char* address) {
  return std::string(address) + " : " + kBlankHexFields + ": " + std::string(16, '\xFF');
}

// Enters the full-screen editor as the main loop does, in a layout and radix.
void showFullScreen(BufferRigOn<Kt7>& rig, int flex, int decimal, int columns, int lines) {
  rig.kt.screen.FullScreenEditor = 1;
  rig.kt.view.EditorInactive = 0;
  rig.kt.view.FlexLayout = static_cast<std::int16_t>(flex);
  rig.kt.view.DecimalRadix = static_cast<std::int16_t>(decimal);
  rig.kt.view.BytesPerLine = static_cast<std::int16_t>(flex ? columns : 16);
  rig.kt.view.LinesSetting = static_cast<std::int16_t>(lines);
  layoutView(rig.kt, 3, lines);
  redrawViewFromCurrent(rig.kt);
}

// The main screen's buffer panel.
struct Panel : BufferRigOn<Kt7> {
  void draw() {
    layoutView(kt, 19, 5);
    redrawViewFromCurrent(kt);
  }
};

TEST(BufferView, FreshPanel) {
  Panel p;
  p.draw();
  const char* addresses[] = {"000000", "000010", "000020", "000030", "000040"};
  for (int i = 0; i < 5; ++i) EXPECT_EQ(p.cells(19 + i, 2, 75), blankPanelLine(addresses[i]));
  EXPECT_EQ(p.cell(19, 2).attr, 0x07);
  EXPECT_EQ(p.text(17, 55, 24), "Current Address = 000000");
  EXPECT_EQ(p.text(18, 2, 75),
            "ADRS     +0 +1 +2 +3 +4 +5 +6 +7 +8 +9 +A +B +C +D +E +F   0123456789abcdef");
  EXPECT_EQ(p.cell(18, 2).attr, 0x02);
  EXPECT_EQ(p.text(24, 67, 13), " [HOME]=EDIT ");
  EXPECT_EQ(p.cell(24, 67).attr, 0x02);
  EXPECT_EQ(p.pc.console.cursorRow, 19);
  EXPECT_EQ(p.pc.console.cursorCol, 11);
}

TEST(BufferView, FunctionKeyBar) {
  Panel p;
  p.draw();
  EXPECT_EQ(p.text(25, 3, 74),
            " LOAD   SAVE   MOVE   FILL      SWAP   ADRS  MATRIX                  CLEAR");
  for (int col : {3, 10, 17, 24, 34, 41, 48, 55, 65, 72})
    EXPECT_TRUE(p.cell(25, col).attr == 0x70 && p.cell(25, col + 5).attr == 0x70) << col;
  EXPECT_EQ(p.cell(25, 9).attr, 0x07);
  EXPECT_EQ(p.cell(25, 61).attr, 0x07);
  EXPECT_EQ(p.text(25, 55, 16), std::string(16, ' '));

  showFullScreen(p, 0, 0, 16, 16);
  EXPECT_EQ(p.text(25, 55, 16), " MODE     RADIX ");
}

TEST(BufferView, CurrentAddressLine) {
  Panel p;
  p.kt.store.CurrentAddress = 0x1234;
  p.draw();
  EXPECT_EQ(p.cells(19, 2, 9), "001230 : ");
  EXPECT_EQ(p.cells(23, 2, 9), "001270 : ");
  EXPECT_EQ(p.kt.view.CursorHexColumn, 23);
  EXPECT_EQ(p.kt.view.CursorAsciiColumn, 65);
  EXPECT_EQ(p.pc.console.cursorCol, 23);
  EXPECT_EQ(p.text(17, 55, 24), "Current Address = 001234");
}

TEST(BufferView, NormalLinesWrapAroundTheBuffer) {
  Panel p;
  p.kt.store.CurrentAddress = 0xFFF0;
  p.draw();
  EXPECT_EQ(p.cells(19, 2, 6), "00FFF0");
  EXPECT_EQ(p.cells(20, 2, 6), "000000");

  // With a bigger buffer the next line comes from the next window, and the window returns.
  Panel big;
  big.store(0x10000, {0x41, 0x0A});
  ASSERT_EQ(makeResident(big.kt, 0), 0);
  big.kt.store.CurrentAddress = 0xFFF0;
  big.draw();
  EXPECT_EQ(big.cells(20, 2, 15), "010000 : 41 0A ");
  EXPECT_EQ(big.cells(20, 61, 3), "A.\xFF");
  EXPECT_EQ(big.kt.store.WindowStart, 0);
}

TEST(BufferView, DecimalAndCharacters) {
  Panel p;
  p.store(0, {0x0A, 0x00, 0x7F, 0x20});
  p.draw();
  EXPECT_EQ(p.cells(19, 2, 21), "000000 : 0A 00 7F 20 ");
  EXPECT_EQ(p.cells(19, 61, 5), "..\x7F \xFF");

  showFullScreen(p, 0, 1, 16, 16);
  EXPECT_EQ(p.cells(3, 2, 25), "000000 : 010 000 127 032 ");
  EXPECT_EQ(p.text(1, 39, 14), "< NORMAL/DEC >");
  EXPECT_EQ(p.text(2, 2, 72),
            "ADRS     +00 +01 +02 +03 +04 +05 +06 +07 +08 +09 +0A +0B +0C +0D +0E +0F");
}

// The FLEX layout's heading and line for a number of columns.
struct FlexCase {
  int columns;
  int asciiHeadingColumn;
  const char* headingEnd;
  int lastLineColumn;
};

const FlexCase kFlexCases[] = {
    {10, 39, "+8 +9 ", 48},
    {16, 60, "+E +F+", 72},
    {18, 67, "+F+10+11 ", 80},  // the heading is one short: a blank
};

TEST(BufferView, FlexHeadingsAndLines) {
  for (const FlexCase& c : kFlexCases) {
    SCOPED_TRACE(c.columns);
    BufferRigOn<Kt7> rig;
    showFullScreen(rig, 1, 0, c.columns, 16);
    int n = c.columns;
    int headingEnd = 2 + 3 * n + 7 - 1;
    std::string end = c.headingEnd;
    EXPECT_EQ(rig.text(2, 2, 7), "ADRS   ");
    EXPECT_EQ(
        rig.text(2, headingEnd - static_cast<int>(end.size()) + 1, static_cast<int>(end.size())),
        end);
    EXPECT_EQ(rig.text(2, c.asciiHeadingColumn, 10), "< ASCII > ");
    EXPECT_EQ(rig.text(1, 39, 12), "< FLEX/HEX >");
    EXPECT_EQ(rig.kt.view.HexStartColumn, 9);
    EXPECT_EQ(rig.kt.view.AsciiStartColumn, 3 * n + 9);

    EXPECT_EQ(rig.cells(4, 2, 7), std::string("00") +
                                      (n == 10   ? "000A"
                                       : n == 16 ? "0010"
                                                 : "0012") +
                                      "\xB3");
    EXPECT_EQ(rig.cell(4, 8).attr, 0x02);
    EXPECT_EQ(rig.cell(4, 8 + 3 * n).ch, 0xB3);
    EXPECT_EQ(rig.cell(4, 8 + 3 * n).attr, 0x02);
    EXPECT_EQ(rig.cell(4, 9).attr, 0x07);
    EXPECT_EQ(rig.cell(4, c.lastLineColumn).ch, 0xFF);
    if (c.lastLineColumn < 80) {
      EXPECT_EQ(rig.cell(4, c.lastLineColumn + 1).ch, ' ');
    }
  }
  BufferRigOn<Kt7> rig;
  showFullScreen(rig, 1, 0, 18, 16);
  EXPECT_EQ(rig.text(1, 3, 16), "[Page_Down]=+120");
  EXPECT_EQ(rig.text(1, 23, 14), "[Page_Up]=-120");
}

TEST(BufferView, FlexDecimalLine) {
  BufferRigOn<Kt7> rig;
  rig.store(0, {0x0A, 0xFF});
  showFullScreen(rig, 1, 1, 2, 4);
  EXPECT_EQ(rig.cells(3, 2, 15),
            "000000\xB3"
            "010 255 ");
  EXPECT_EQ(rig.text(2, 2, 15), "ADRS   +00 +01 ");
  EXPECT_EQ(rig.text(1, 39, 12), "< FLEX/DEC >");
}

// A FLEX line that reaches past the window goes on with the window's first bytes, as the cursor
// wraps there, not with the buffer's bytes beyond it; a line that would begin below the window
// begins at its end.
TEST(BufferView, FlexLinePastTheWindowWrapsIntoIt) {
  BufferRigOn<Kt7> rig;
  rig.store(0x10000, {0x31, 0x32, 0x33});
  ASSERT_EQ(makeResident(rig.kt, 0), 0);
  rig.store(0, {0x61, 0x62, 0x63});
  rig.store(0xFFFE, {0x41, 0x42});
  rig.kt.store.CurrentAddress = 0xFFFE;
  showFullScreen(rig, 1, 0, 5, 2);
  EXPECT_EQ(rig.cells(3, 2, 27),
            "00FFFE\xB3"
            "41 42 61 62 63\xB3"
            "ABabc");
  // The line below starts past the window's end and wraps into it.
  EXPECT_EQ(rig.cells(4, 2, 6), "000003");
  EXPECT_EQ(rig.kt.store.WindowStart, 0);

  // The window at 0x10000, the cursor on the fourth byte of a line that would begin at 0xFFFE.
  rig.store(0xFFFE, {0x46, 0x47});  // in the spill file once the window moves: not shown
  rig.store(0x1FFFE, {0x44, 0x45});
  rig.kt.store.CurrentAddress = 0x10001;
  rig.kt.view.CursorHexColumn = static_cast<std::int16_t>(rig.kt.view.HexStartColumn + 3 * 3);
  formatViewLine(rig.kt, 3, 2, rig.kt.store.CurrentAddress);
  EXPECT_EQ(rig.cells(3, 2, 27),
            "01FFFE\xB3"
            "44 45 31 32 33\xB3"
            "DE123");
  EXPECT_EQ(rig.kt.store.WindowStart, 0x10000);
}

TEST(BufferView, EditHint) {
  struct HintCase {
    const char* name;
    int inactive, fullScreen, lines;
    const char* row24;  // columns 67 to 79
  };
  const HintCase cases[] = {
      {"menu has the keyboard", 1, 0, 16, " [HOME]=EDIT "},
      {"editing in the panel", 0, 0, 16, "\xC4 [ESC]=MENU "},
      {"full screen, 21 lines", 0, 1, 21, "x [ESC]=MENU "},
      {"full screen, 22 lines: row 24 holds data", 0, 1, 22, "xxxxxxxxxxxxx"},
  };
  for (const HintCase& c : cases) {
    SCOPED_TRACE(c.name);
    BufferRigOn<Kt7> rig;
    for (int col = 67; col <= 79; ++col) rig.pc.console.at(24, col).ch = 'x';
    rig.kt.view.EditorInactive = static_cast<std::int16_t>(c.inactive);
    rig.kt.screen.FullScreenEditor = static_cast<std::int16_t>(c.fullScreen);
    rig.kt.view.LinesSetting = static_cast<std::int16_t>(c.lines);
    drawEditHint(rig.kt);
    EXPECT_EQ(rig.cells(24, 67, 13), c.row24);
  }
}

TEST(BufferView, ScrollingDrawsTheLineThatComesIn) {
  Panel p;
  p.store(0x50, {0x99});
  p.draw();
  p.kt.store.CurrentAddress = 0x50;
  p.kt.view.CursorRow = 23;
  scrollViewUp(p.kt);
  EXPECT_EQ(p.cells(19, 2, 6), "000010");
  EXPECT_EQ(p.cells(23, 2, 12), "000050 : 99 ");
  EXPECT_EQ(p.cell(19, 80).ch, ' ');  // the panel's right border is not scrolled
  p.kt.store.CurrentAddress = 0;
  p.kt.view.CursorRow = 19;
  scrollViewDown(p.kt);
  EXPECT_EQ(p.cells(19, 2, 6), "000000");
  EXPECT_EQ(p.cells(20, 2, 6), "000010");
}

TEST(BufferView, NormalizeWrapsAndShowsTheAddress) {
  Panel p;
  p.draw();
  p.kt.store.CurrentAddress = -0x50;
  normalizeCurrentAddress(p.kt);
  EXPECT_EQ(p.kt.store.CurrentAddress, 0xFFB0);
  EXPECT_EQ(p.text(17, 55, 25), "Current Address = 00FFB0 ");
  p.kt.store.CurrentAddress = 0x10005;
  normalizeCurrentAddress(p.kt);
  EXPECT_EQ(p.kt.store.CurrentAddress, 5);

  // In FLEX the address wraps within the window.
  BufferRigOn<Kt7> flex;
  ASSERT_EQ(makeResident(flex.kt, 0x20000), 0);
  flex.kt.view.FlexLayout = 1;
  flex.kt.view.FirstRow = 3;
  flex.kt.store.CurrentAddress = 0x1FFF0;
  normalizeCurrentAddress(flex.kt);
  EXPECT_EQ(flex.kt.store.CurrentAddress, 0x2FFF0);
  EXPECT_EQ(flex.text(1, 73, 6), "02FFF0");
}

TEST(BufferView, EditCursorInEachArea) {
  Panel p;
  p.kt.store.CurrentAddress = 0x1234;
  p.draw();
  p.kt.view.AsciiEntry = 1;
  placeEditCursor(p.kt);
  EXPECT_EQ(p.pc.console.cursorCol, 65);
  p.kt.view.DecimalRadix = 1;
  p.kt.view.DecimalDigit = 2;
  placeEditCursor(p.kt);
  EXPECT_EQ(p.pc.console.cursorCol, 27);
  EXPECT_EQ(p.kt.view.DecimalDigit, 0);
}

}  // namespace
}  // namespace kt7::test
