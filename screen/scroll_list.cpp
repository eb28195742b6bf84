#include "screen/scroll_list.h"

#include <algorithm>
#include <utility>

#include "core/screen_context.h"
#include "platform/console/attributes.h"
#include "screen/screen.h"

namespace kt7 {
namespace {

constexpr std::uint8_t kHighlightColour = platform::kTextAttr;  // as background: black on grey

void highlight(ScreenContext& kt, const ScrollList& list, bool on) {
  paintSpan(kt, list.top + list.cursor - list.firstShown, list.highlightCol, list.highlightWidth,
            kHighlightColour, on);
}

std::uint16_t nextKey(ScreenContext& kt) {
  while (!keyReady(kt)) waitInput(kt);
  return readKey(kt);
}

}  // namespace

ScrollList dialogChoiceList(int top, int count,
                            std::function<void(ScreenContext&, int row, int entry)> drawEntry) {
  return ScrollList{.top = top,
                    .rows = count,
                    .left = 5,
                    .right = 40,
                    .highlightCol = 5,
                    .highlightWidth = 36,
                    .count = count,
                    .wrap = true,
                    .drawEntry = std::move(drawEntry)};
}

// A jump to the other end redraws every row; a step past the edge scrolls by one.
bool listUp(ScreenContext& kt, ScrollList& list) {
  if (list.cursor > list.firstShown) {
    --list.cursor;
  } else if (list.cursor > 0) {
    --list.cursor;
    --list.firstShown;
    scrollWindowDown(kt, list.top, list.left, list.top + list.rows - 1, list.right);
    list.drawEntry(kt, list.top, list.cursor);
  } else if (list.wrap && list.count > 1) {
    int old = list.firstShown;
    list.cursor = list.count - 1;
    list.firstShown = std::max(0, list.count - list.rows);
    if (list.firstShown != old) drawListRows(kt, list);
  } else {
    return false;
  }
  return true;
}

bool listDown(ScreenContext& kt, ScrollList& list) {
  int bottom = list.firstShown + visibleRows(list) - 1;
  if (list.cursor < bottom) {
    ++list.cursor;
  } else if (list.cursor < list.count - 1) {
    ++list.cursor;
    ++list.firstShown;
    int bottomRow = list.top + list.rows - 1;
    scrollWindowUp(kt, list.top, list.left, bottomRow, list.right);
    list.drawEntry(kt, bottomRow, list.cursor);
  } else if (list.wrap && list.count > 1) {
    int old = list.firstShown;
    list.cursor = 0;
    list.firstShown = 0;
    if (old != 0) drawListRows(kt, list);
  } else {
    return false;
  }
  return true;
}

int visibleRows(const ScrollList& list) {
  return std::min(list.rows, list.count);
}

void placeListCursor(ScrollList& list, int entry) {
  list.cursor = std::clamp(entry, 0, std::max(0, list.count - 1));
  if (list.cursor < list.firstShown || list.cursor >= list.firstShown + list.rows)
    list.firstShown = std::min(list.cursor, std::max(0, list.count - list.rows));
}

void drawListRows(ScreenContext& kt, const ScrollList& list) {
  for (int j = 0; j < visibleRows(list); ++j) list.drawEntry(kt, list.top + j, list.firstShown + j);
}

std::uint16_t listKey(ScreenContext& kt, ScrollList& list) {
  for (;;) {
    highlight(kt, list, true);
    std::uint16_t key = nextKey(kt);
    highlight(kt, list, false);
    switch (scanCodeOf(key)) {
      case kScanUp:
        listUp(kt, list);
        break;
      case kScanDown:
        listDown(kt, list);
        break;
      default:
        return key;
    }
  }
}

}  // namespace kt7
