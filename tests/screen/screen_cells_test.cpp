#include <gtest/gtest.h>

#include <string>

#include "screen/screen.h"
#include "screen/screen_rig.h"

namespace kt7 {
namespace {

// A length one beyond the string's writes its terminating zero as an empty cell.
TEST(WriteText, LengthPlusOneLeavesAnEmptyCell) {
  test::ScreenRig rig;
  rig.fill(3, 1, std::string(30, 'x'));
  setTextPosition(rig.kt, 10, 10);
  writeText(rig.kt, 3, 5, "0123456789ABCDEF", 17, 0x02);
  EXPECT_EQ(rig.text(3, 5, 16), "0123456789ABCDEF");
  EXPECT_EQ(rig.cell(3, 21).ch, 0);
  EXPECT_TRUE(rig.attrs(3, 5, 17, 0x02));
  EXPECT_EQ(rig.cell(3, 22).ch, 'x');
  EXPECT_EQ(rig.cell(3, 22).attr, 0x07);
  EXPECT_EQ(rig.console.cursorRow, 10);
  EXPECT_EQ(rig.console.cursorCol, 10);
}

TEST(WriteCells, StopsAtTheEndOrTheLimit) {
  test::ScreenRig rig;
  writeCells(rig.kt, 2, 3, "ABCDEF", 4, 0x02);
  EXPECT_EQ(rig.text(2, 3, 5), "ABCD ");
  EXPECT_EQ(rig.console.cursorCol, 6);
  writeCells(rig.kt, 4, 3, "XYZ", 0, 0x07);
  EXPECT_EQ(rig.text(4, 3, 4), "XYZ ");
  EXPECT_EQ(rig.console.cursorRow, 4);
  EXPECT_EQ(rig.console.cursorCol, 5);
}

TEST(Print, KeepsAttributesAndBreaksLines) {
  test::ScreenRig rig;
  clearWindow(rig.kt, 4, 1, 4, 80, 0x30);
  setTextPosition(rig.kt, 4, 10);
  print(rig.kt, "%02X|%06lX\nab", 5, 0x1234ul);
  EXPECT_EQ(rig.text(4, 10, 9), "05|001234");
  EXPECT_TRUE(rig.attrs(4, 10, 9, 0x30));
  EXPECT_EQ(rig.text(5, 1, 2), "ab");
  EXPECT_TRUE(rig.attrs(5, 1, 2, 0x07));
  EXPECT_EQ(rig.console.cursorRow, 5);
  EXPECT_EQ(rig.console.cursorCol, 3);
}

TEST(PaintSpan, SetsAndClearsAHighlight) {
  test::ScreenRig rig;
  writeText(rig.kt, 7, 30, "VERIFY", 6, 0x07);
  paintSpan(rig.kt, 7, 30, 6, 7, true);
  EXPECT_EQ(rig.text(7, 30, 6), "VERIFY");
  EXPECT_TRUE(rig.attrs(7, 30, 6, 0x70));
  EXPECT_EQ(rig.cell(7, 36).attr, 0x07);
  EXPECT_EQ(rig.console.cursorCol, 35);
  paintSpan(rig.kt, 7, 30, 6, 7, false);
  EXPECT_EQ(rig.text(7, 30, 6), "VERIFY");
  EXPECT_TRUE(rig.attrs(7, 30, 6, 0x07));
  paintSpan(rig.kt, 7, 30, 6, 3, true);
  EXPECT_TRUE(rig.attrs(7, 30, 6, 0x30));
}

TEST(PaintFrame, PaintsOnlyTheRim) {
  test::ScreenRig rig;
  for (int row = 2; row <= 7; ++row) rig.fill(row, 8, "abcdefghij");
  paintFrame(rig.kt, 3, 10, 6, 4, 3);
  // Rows 2 to 7, columns 8 to 17: '#' for a rim cell in 0x30, '.' for a cell left in 0x07.
  const char* const expected[] = {
      "..........",  //
      "..######..",  //
      "..#....#..",  //
      "..#....#..",  //
      "..######..",  //
      "..........",
  };
  for (int row = 2; row <= 7; ++row) {
    EXPECT_EQ(rig.text(row, 8, 10), "abcdefghij");
    std::string painted;
    for (int col = 8; col <= 17; ++col) painted += rig.cell(row, col).attr == 0x30 ? '#' : '.';
    EXPECT_EQ(painted, expected[row - 2]) << "row " << row;
  }
}

TEST(Windows, ClearAndScroll) {
  test::ScreenRig rig;
  rig.fill(2, 1, "AAAAAAA");
  rig.fill(3, 1, "BBBBBBB");
  rig.fill(4, 1, "CCCCCCC");
  scrollWindowUp(rig.kt, 2, 1, 4, 5);
  EXPECT_EQ(rig.text(2, 1, 7), "BBBBBAA");
  EXPECT_EQ(rig.text(3, 1, 7), "CCCCCBB");
  EXPECT_EQ(rig.text(4, 1, 7), "     CC");
  EXPECT_TRUE(rig.attrs(4, 1, 5, 0x00));
  EXPECT_EQ(rig.cell(4, 6).attr, 0x07);
  scrollWindowDown(rig.kt, 2, 1, 4, 5);
  EXPECT_EQ(rig.text(2, 1, 7), "     AA");
  EXPECT_TRUE(rig.attrs(2, 1, 5, 0x00));
  EXPECT_EQ(rig.text(3, 1, 7), "BBBBBBB");
  EXPECT_EQ(rig.text(4, 1, 7), "CCCCCCC");
  EXPECT_TRUE(rig.attrs(4, 1, 7, 0x07));
  clearWindow(rig.kt, 3, 2, 4, 3, 0x30);
  EXPECT_EQ(rig.text(3, 1, 5), "B  BB");
  EXPECT_EQ(rig.text(4, 1, 5), "C  CC");
  EXPECT_TRUE(rig.attrs(3, 2, 2, 0x30));
  EXPECT_TRUE(rig.attrs(4, 2, 2, 0x30));
  EXPECT_EQ(rig.cell(4, 4).attr, 0x07);
  EXPECT_EQ(rig.cell(5, 2).attr, 0x07);
}

}  // namespace
}  // namespace kt7
