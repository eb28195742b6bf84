#pragma once
// The scrolling list of the menus and dialogs: a cursor over `count` entries of which `rows` are
// on the screen, Up and Down moving it (wrapping round or stopping at the ends) and scrolling
// the rows when it leaves them, the cursor's row highlighted while a key is awaited. The list
// draws no entry itself: `drawEntry` writes one entry on one row.
#include <cstdint>
#include <functional>

namespace kt7 {

struct Kt7;

struct ScrollList {
  int top = 0;              // screen row of the first visible entry
  int rows = 0;             // visible rows
  int left = 0, right = 0;  // the columns that scroll with the rows
  int highlightCol = 0;     // the cursor's highlight: `highlightWidth` cells from here
  int highlightWidth = 0;
  int count = 0;      // entries
  bool wrap = false;  // Up on the first entry goes to the last, Down on the last to the first
  std::function<void(Kt7&, int row, int entry)> drawEntry = {};

  int cursor = 0;      // the entry under the cursor
  int firstShown = 0;  // the entry on the top row
};

// The list of a settings dialog's frame (verify voltage, bus size, link speed): `count` choices
// from row `top` on, all of them shown, the bar over columns 5 to 40, wrapping round.
ScrollList dialogChoiceList(int top, int count,
                            std::function<void(Kt7&, int row, int entry)> drawEntry = {});

// Rows on the screen: `rows`, or fewer when there are fewer entries.
int visibleRows(const ScrollList& list);
// Puts the cursor on `entry`, scrolling it onto the top row (or as high as the list allows)
// when it is not visible already.
void placeListCursor(ScrollList& list, int entry);
// Draws the visible entries from the top row.
void drawListRows(Kt7& kt, const ScrollList& list);
// One step of the cursor up (down), scrolling or wrapping as the list says: false when it stays
// (at an end of a list that does not wrap). For lists that move the cursor on other keys too.
bool listUp(Kt7& kt, ScrollList& list);
bool listDown(Kt7& kt, ScrollList& list);
// Waits for a key with the cursor's row highlighted. Up and Down move the cursor (and scroll)
// and the wait goes on; any other key is returned, the highlight removed.
std::uint16_t listKey(Kt7& kt, ScrollList& list);

}  // namespace kt7
