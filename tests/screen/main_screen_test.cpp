#include "screen/main_screen.h"

#include <gtest/gtest.h>

#include <string>

#include "harness/menu_lines.h"
#include "screen/screen_rig.h"

namespace kt7 {
namespace {

std::string lines(int n) {
  std::string s;
  for (int i = 0; i < n; ++i) s += "─";
  return s;
}

struct MainScreen : ::testing::Test {
  test::ScreenRig rig;
  void draw() {
    drawFrames(rig.kt, rig.kt.screen.FullScreenEditor == 0);
    drawMenuLines(rig.kt);
    drawStatusLabels(rig.kt);
  }
};

TEST_F(MainScreen, TitlesSitOnTheBorders) {
  draw();
  EXPECT_EQ(rig.text(1, 63, 8), " STATUS ");
  EXPECT_EQ(rig.text(1, 62, 10), "─ STATUS ─");
  EXPECT_EQ(rig.text(1, 22, 8), "─ MENU ─");
  EXPECT_EQ(rig.text(17, 21, 10), "─ BUFFER ─");
  EXPECT_EQ(rig.text(17, 53, 28), "─ Current Address = 000000 ┐");
  // Printed titles take the frame's attribute, like the blanks of the gaps.
  EXPECT_TRUE(rig.attrs(1, 1, 80, 0x03));
  EXPECT_TRUE(rig.attrs(17, 1, 80, 0x03));
}

TEST_F(MainScreen, FramesCornersAndSides) {
  draw();
  struct Corner {
    int row, col;
    std::uint8_t ch;
  };
  const Corner corners[] = {
      {1, 1, 0xDA},  {1, 51, 0xBF},  {16, 1, 0xC0},  {16, 51, 0xD9},  // menu
      {1, 52, 0xDA}, {1, 80, 0xBF},  {16, 52, 0xC0}, {16, 80, 0xD9},  // status
      {17, 1, 0xDA}, {17, 80, 0xBF}, {24, 1, 0xC0},  {24, 80, 0xD9},  // buffer
  };
  for (const Corner& c : corners) {
    EXPECT_EQ(rig.cell(c.row, c.col).ch, c.ch) << c.row << "," << c.col;
    EXPECT_EQ(rig.cell(c.row, c.col).attr, 0x03) << c.row << "," << c.col;
  }
  for (int row = 2; row <= 15; ++row)
    for (int col : {1, 51, 52, 80}) {
      EXPECT_EQ(rig.cell(row, col).ch, 0xB3) << row << "," << col;
      EXPECT_EQ(rig.cell(row, col).attr, 0x03) << row << "," << col;
    }
  for (int row = 18; row <= 23; ++row) {
    EXPECT_EQ(rig.cell(row, 1).ch, 0xB3);
    EXPECT_EQ(rig.cell(row, 80).ch, 0xB3);
  }
  for (int col = 2; col <= 79; ++col) EXPECT_EQ(rig.cell(24, col).ch, 0xC4) << col;
  for (int col = 53; col <= 79; ++col) EXPECT_EQ(rig.cell(16, col).ch, 0xC4) << col;
  for (int col = 2; col <= 50; ++col) EXPECT_EQ(rig.cell(16, col).ch, 0xC4) << col;
  EXPECT_TRUE(rig.attrs(24, 1, 80, 0x03));
  // Inside the frames nothing is written but the texts.
  EXPECT_EQ(rig.text(20, 2, 78), std::string(78, ' '));
}

TEST_F(MainScreen, MenuLinesAreAll48Characters) {
  const auto& items = test::kExpectedMenuLines;
  // Whatever a dialog left on the rows is covered.
  for (int row = 2; row <= 15; ++row) rig.fill(row, 2, std::string(50, 'x'));
  drawMenuLines(rig.kt);
  for (int i = 0; i < kMenuItemCount; ++i) {
    SCOPED_TRACE(items[i]);
    std::string line = items[i];
    line.resize(48, ' ');
    EXPECT_EQ(rig.text(2 + i, 2, 50), "x" + line + "x");
    EXPECT_TRUE(rig.attrs(2 + i, 3, 48, 0x07));
  }
}

TEST_F(MainScreen, StatusLabelsAtColumn54) {
  draw();
  struct Label {
    int row;
    const char* text;
  };
  const Label labels[] = {
      {2, "ROM_Type"},    {3, "Algolithm"},      {4, "Vpp_Volt"},    {5, "Vcc_Volt"},
      {6, "Puls_W"},      {7, "Add_Puls"},       {8, "Verify_Volt"}, {9, "ROM_Range"},
      {10, " Check_Sum"}, {11, "Bus_S/ROM_No."}, {12, "File_Name"},  {13, " Load_Address"},
      {14, ""},           {15, "Baud_Rate"}};
  for (const Label& label : labels) {
    std::string padded = label.text;
    padded.resize(14, ' ');
    EXPECT_EQ(rig.text(label.row, 53, 15), " " + padded) << label.row;
  }
}

TEST_F(MainScreen, FullScreenEditorLeavesOutTheMenuTitle) {
  rig.kt.screen.FullScreenEditor = 1;
  drawFrames(rig.kt, rig.kt.screen.FullScreenEditor == 0);
  EXPECT_EQ(rig.text(1, 1, 51), "┌" + lines(49) + "┐");
  EXPECT_EQ(rig.text(1, 63, 8), " STATUS ");
  EXPECT_EQ(rig.text(17, 22, 8), " BUFFER ");
}

TEST_F(MainScreen, HighlightOfAMenuItem) {
  draw();
  highlightMenuItem(rig.kt, 5, true);
  EXPECT_TRUE(rig.attrs(7, 3, 47, 0x70));
  EXPECT_EQ(rig.cell(7, 2).attr, 0x07);
  EXPECT_EQ(rig.cell(7, 50).attr, 0x07);
  highlightMenuItem(rig.kt, 5, false);
  EXPECT_TRUE(rig.attrs(7, 2, 49, 0x07));
  EXPECT_EQ(rig.text(7, 3, 33), "6. BLANK_CHECK -> WRITE -> VERIFY");
}

}  // namespace
}  // namespace kt7
