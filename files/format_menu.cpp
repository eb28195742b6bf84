#include "files/format_menu.h"

#include "core/kt7.h"
#include "platform/console/attributes.h"
#include "screen/screen.h"
#include "screen/scroll_list.h"

namespace kt7 {

const char* const kFormatLabels[3] = {" Binary      ", " Intel HEX", " Motorola S"};

int chooseFormat(Kt7& kt, std::string& label, int row, int col) {
  showCursor(kt, 0);
  clearWindow(kt, row, col, row + 5, col + 38, platform::kTextAttr);
  setTextPosition(kt, row, col + 2);
  print(kt, "Select file format.");
  paintFrame(kt, row, col, 38, 5, platform::kFrameAttr);
  ScrollList list{.top = row + 1,
                  .rows = 3,
                  .left = col + 1,
                  .right = col + 36,
                  .highlightCol = col + 1,
                  .highlightWidth = 36,
                  .count = 3,
                  .wrap = true,
                  .drawEntry = [col](ScreenContext& k, int r, int entry) {
                    setTextPosition(k, r, col + 2);
                    print(k, "%s", kFormatLabels[entry]);
                  }};
  drawListRows(kt, list);
  int result = 0;
  for (;;) {
    std::uint8_t scan = scanCodeOf(listKey(kt, list));
    if (scan == kScanEsc) {
      result = kCharEsc;
      break;
    }
    if (scan == kScanEnter) {
      result = list.cursor;
      label = kFormatLabels[result];
      break;
    }
  }
  clearWindow(kt, row, col, row + 5, col + 38, platform::kTextAttr);
  showCursor(kt, 1);
  return result;
}

}  // namespace kt7
