#include "screen/scroll_list.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/kt7.h"
#include "screen/screen.h"
#include "screen/screen_rig.h"

namespace kt7 {
namespace {

constexpr int kTop = 4, kLeft = 3, kRight = 20;
constexpr int kMarkCol = kRight + 1;  // beside the scrolled columns: never moves

// A list of `count` entries "E0", "E1" ... on rows 4 on, each row marked just right of the
// columns that scroll.
ScrollList listOf(int count, int rows, bool wrap) {
  return {.top = kTop,
          .rows = rows,
          .left = kLeft,
          .right = kRight,
          .highlightCol = kLeft,
          .highlightWidth = kRight - kLeft + 1,
          .count = count,
          .wrap = wrap,
          .drawEntry = [](ScreenContext& kt, int row, int entry) {
            std::string text = "E" + std::to_string(entry);
            text.resize(kRight - kLeft + 1, ' ');
            writeText(kt, row, kLeft, text.c_str(), static_cast<int>(text.size()), 0x07);
          }};
}

struct ListCase {
  const char* name;
  int count, rows;
  bool wrap;
  std::vector<std::uint16_t> keys;
  int cursor, firstShown;
};

const ListCase kListCases[] = {
    {"Up on the first entry stops", 10, 4, false, {kKeyUp}, 0, 0},
    {"Down within the rows", 10, 4, false, {kKeyDown, kKeyDown}, 2, 0},
    {"Down past the last row scrolls", 10, 4, false, std::vector<std::uint16_t>(5, kKeyDown), 5, 2},
    {"Down on the last entry stops", 10, 4, false, std::vector<std::uint16_t>(20, kKeyDown), 9, 6},
    {"Up past the first row scrolls back",
     10,
     4,
     false,
     {kKeyDown, kKeyDown, kKeyDown, kKeyDown, kKeyDown, kKeyDown, kKeyDown, kKeyDown, kKeyDown,
      kKeyUp, kKeyUp, kKeyUp, kKeyUp},
     5,
     5},
    {"grey arrows count too", 10, 4, false, {0x50E0, 0x50E0, 0x48E0}, 1, 0},
    {"Up on the first entry wraps to the last page", 10, 4, true, {kKeyUp}, 9, 6},
    {"Down on the last entry wraps to the first page", 10, 4, true,
     std::vector<std::uint16_t>(10, kKeyDown), 0, 0},
    {"fewer entries than rows wrap in place", 3, 5, true, {kKeyUp}, 2, 0},
    {"fewer entries than rows stop at the last", 3, 5, false, {kKeyDown, kKeyDown, kKeyDown}, 2, 0},
};

TEST(ScrollList, UpAndDownMoveScrollWrapOrStop) {
  for (const ListCase& c : kListCases) {
    SCOPED_TRACE(c.name);
    test::ScreenRig rig;
    for (int row = kTop; row < kTop + c.rows; ++row) rig.fill(row, kMarkCol, "|");
    ScrollList list = listOf(c.count, c.rows, c.wrap);
    drawListRows(rig.kt, list);
    for (std::uint16_t key : c.keys) rig.script.key(key);
    rig.script.key(kKeyEsc);
    EXPECT_EQ(listKey(rig.kt, list), kKeyEsc);
    EXPECT_TRUE(rig.script.exhausted());
    EXPECT_EQ(list.cursor, c.cursor);
    EXPECT_EQ(list.firstShown, c.firstShown);
    // The rows show the entries from firstShown, no highlight is left, the marks stay put.
    for (int j = 0; j < c.rows; ++j) {
      std::string shown = rig.text(kTop + j, kLeft, 3);
      if (j < c.count)
        EXPECT_EQ(shown, ("E" + std::to_string(c.firstShown + j) + "  ").substr(0, 3)) << j;
      else
        EXPECT_EQ(shown, "   ") << j;
      EXPECT_TRUE(rig.attrs(kTop + j, kLeft, kRight - kLeft + 1, 0x07)) << j;
      EXPECT_EQ(rig.text(kTop + j, kMarkCol, 1), "|") << j;
    }
  }
}

// The cursor's row is highlighted while the key is awaited; other keys come back to the caller.
TEST(ScrollList, HighlightsTheCursorRowAndReturnsOtherKeys) {
  test::ScreenRig rig;
  ScrollList list = listOf(10, 4, false);
  drawListRows(rig.kt, list);
  std::vector<int> highlighted;
  auto note = [&] {
    for (int row = kTop; row < kTop + 4; ++row)
      if (rig.attrs(row, kLeft, kRight - kLeft + 1, 0x70)) highlighted.push_back(row);
  };
  rig.script.call(note).key(kKeyDown).call(note).key(kKeyLeft);
  EXPECT_EQ(listKey(rig.kt, list), kKeyLeft);
  EXPECT_EQ(highlighted, (std::vector<int>{kTop, kTop + 1}));
  EXPECT_EQ(list.cursor, 1);
  EXPECT_TRUE(rig.attrs(kTop + 1, kLeft, kRight - kLeft + 1, 0x07));
  EXPECT_EQ(rig.cell(kTop + 1, kRight + 1).attr, 0x07);
}

// A step says whether the cursor moved, for lists that move it on other keys as well.
TEST(ScrollList, StepsSayWhetherTheCursorMoved) {
  test::ScreenRig rig;
  ScrollList stops = listOf(3, 4, false);
  EXPECT_FALSE(listUp(rig.kt, stops));
  EXPECT_TRUE(listDown(rig.kt, stops));
  EXPECT_TRUE(listDown(rig.kt, stops));
  EXPECT_FALSE(listDown(rig.kt, stops));
  EXPECT_EQ(stops.cursor, 2);
  ScrollList wraps = listOf(3, 4, true);
  EXPECT_TRUE(listUp(rig.kt, wraps));
  EXPECT_EQ(wraps.cursor, 2);
  ScrollList single = listOf(1, 4, true);
  EXPECT_FALSE(listDown(rig.kt, single));
  EXPECT_EQ(single.cursor, 0);
}

struct PlaceCase {
  int entry, cursor, firstShown;
};

TEST(ScrollList, PlacingTheCursorBringsItIntoView) {
  for (const PlaceCase& c : {PlaceCase{2, 2, 0}, PlaceCase{5, 5, 5}, PlaceCase{9, 9, 6},
                             PlaceCase{-3, 0, 0}, PlaceCase{40, 9, 6}}) {
    SCOPED_TRACE(c.entry);
    ScrollList list = listOf(10, 4, false);
    placeListCursor(list, c.entry);
    EXPECT_EQ(list.cursor, c.cursor);
    EXPECT_EQ(list.firstShown, c.firstShown);
  }
}

}  // namespace
}  // namespace kt7
