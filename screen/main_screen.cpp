#include "screen/main_screen.h"

#include <cstdio>
#include <initializer_list>
#include <string>

#include "core/screen_context.h"
#include "platform/console/attributes.h"
#include "screen/screen.h"

namespace kt7 {
namespace {

using platform::kFrameAttr;
constexpr char kCornerTopLeft = static_cast<char>(0xDA);
constexpr char kCornerTopRight = static_cast<char>(0xBF);
constexpr char kCornerBottomLeft = static_cast<char>(0xC0);
constexpr char kCornerBottomRight = static_cast<char>(0xD9);
constexpr char kHorizontal = static_cast<char>(0xC4);
constexpr char kVertical = static_cast<char>(0xB3);

// Each item's key and label, shown as "key. label".
struct MenuEntry {
  char key;
  const char* label;
};

constexpr MenuEntry kMainMenu[kMenuItemCount] = {
    {'1', "ROM_TYPE_SELECT"},
    {'2', "BLANK_CHECK"},
    {'3', "WRITE"},
    {'4', "VERIFY"},
    {'5', "READ"},
    {'6', "BLANK_CHECK -> WRITE -> VERIFY"},
    {'7', "WRITE -> VERIFY"},
    {'8', "READ -> VERIFY"},
    {'9', "REPEAT"},
    {'A', "BUS_SIZE_SELECT"},
    {'B', "ROM_No. INCREMENT"},
    {'C', "VERIFY_VOLT_SELECT"},
    {'D', "BAUD_RATE_SELECT"},
    {'Q', "QUIT"},
};

struct Label {
  int row;
  const char* text;
};

constexpr Label kStatusLabels[] = {
    {2, "ROM_Type"},    {3, "Algolithm"},      {4, "Vpp_Volt"},    {5, "Vcc_Volt"},
    {6, "Puls_W"},      {7, "Add_Puls"},       {8, "Verify_Volt"}, {9, "ROM_Range"},
    {10, " Check_Sum"}, {11, "Bus_S/ROM_No."}, {12, "File_Name"},  {13, " Load_Address"},
    {15, "Baud_Rate"},
};

// A border line: its two ends and the runs of lines or blanks between them.
struct Run {
  char ch;
  int count;
};

std::string border(char left, std::initializer_list<Run> runs, char right) {
  std::string text(1, left);
  for (const Run& run : runs) text.append(static_cast<std::size_t>(run.count), run.ch);
  text += right;
  return text;
}

// The side lines of a frame: first every left-column cell, then every right-column cell.
void drawSides(ScreenContext& kt, int top, int bottom, int left, int right) {
  const char side[] = {kVertical, 0};
  for (int row = top + 1; row < bottom; ++row) writeText(kt, row, left, side, 1, kFrameAttr);
  for (int row = top + 1; row < bottom; ++row) writeText(kt, row, right, side, 1, kFrameAttr);
}

// Titles take the attribute of the border cells they land on.
void title(ScreenContext& kt, int row, int col, const char* text) {
  setTextPosition(kt, row, col);
  print(kt, "%s", text);
}

void drawStatusFrame(ScreenContext& kt) {
  std::string top =
      border(kCornerTopLeft, {{kHorizontal, 10}, {' ', 8}, {kHorizontal, 9}}, kCornerTopRight);
  writeText(kt, 1, 52, top.c_str(), 29, kFrameAttr);
  drawSides(kt, 1, 16, 52, 80);
  std::string bottom = border(kCornerBottomLeft, {{kHorizontal, 27}}, kCornerBottomRight);
  writeText(kt, 16, 52, bottom.c_str(), 29, kFrameAttr);
  title(kt, 1, 64, "STATUS");
}

void drawBufferFrame(ScreenContext& kt) {
  std::string top = border(
      kCornerTopLeft, {{kHorizontal, 20}, {' ', 8}, {kHorizontal, 24}, {' ', 26}}, kCornerTopRight);
  writeText(kt, 17, 1, top.c_str(), 80, kFrameAttr);
  drawSides(kt, 17, 24, 1, 80);
  // Cell by cell: the border ends in the screen's last column.
  std::string bottom = border(kCornerBottomLeft, {{kHorizontal, 78}}, kCornerBottomRight);
  writeCells(kt, 24, 1, bottom.c_str(), 80, kFrameAttr);
  title(kt, 17, 23, "BUFFER");
  title(kt, 17, 55, "Current Address = 000000");
}

}  // namespace

void drawMenuFrame(ScreenContext& kt, bool titled) {
  std::string top = border(kCornerTopLeft, {{kHorizontal, 49}}, kCornerTopRight);
  writeText(kt, 1, 1, top.c_str(), 51, kFrameAttr);
  drawSides(kt, 1, 16, 1, 51);
  std::string bottom = border(kCornerBottomLeft, {{kHorizontal, 49}}, kCornerBottomRight);
  writeText(kt, 16, 1, bottom.c_str(), 51, kFrameAttr);
  if (titled) title(kt, 1, 23, " MENU ");
}

void drawTitledFrame(ScreenContext& kt, int top, int left, int bottom, int right,
                     const char* heading) {
  const int inside = right - left - 1;
  std::string topLine = border(kCornerTopLeft, {{kHorizontal, inside}}, kCornerTopRight);
  writeCells(kt, top, left, topLine.c_str(), inside + 2, kFrameAttr);
  drawSides(kt, top, bottom, left, right);
  std::string bottomLine = border(kCornerBottomLeft, {{kHorizontal, inside}}, kCornerBottomRight);
  writeCells(kt, bottom, left, bottomLine.c_str(), inside + 2, kFrameAttr);
  if (heading != nullptr && *heading != 0) title(kt, top, left + 2, heading);
}

void drawFrames(ScreenContext& kt, bool menuTitled) {
  drawMenuFrame(kt, menuTitled);
  drawStatusFrame(kt);
  drawBufferFrame(kt);
}

void drawMenuLines(ScreenContext& kt) {
  // Padded to 48 so that a short item covers what a longer text left on its row.
  for (int i = 0; i < kMenuItemCount; ++i) {
    char line[64];
    std::snprintf(line, sizeof line, "%c. %s", kMainMenu[i].key, kMainMenu[i].label);
    setTextPosition(kt, 2 + i, 3);
    print(kt, "%-48s", line);
  }
}

int menuItemOfChar(int c) {
  if (c >= 'a' && c <= 'z') c -= 'a' - 'A';
  for (int i = 0; i < kMenuItemCount; ++i)
    if (kMainMenu[i].key == c) return i;
  return -1;
}

void drawStatusLabels(ScreenContext& kt) {
  for (const Label& label : kStatusLabels) title(kt, label.row, 54, label.text);
}

void highlightMenuItem(ScreenContext& kt, int item, bool on) {
  paintSpan(kt, 2 + item, 3, 47, platform::kTextAttr, on);
}

}  // namespace kt7
