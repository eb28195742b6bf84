// The window that chooses between protecting and unprotecting sectors.
#include "core/kt7.h"
#include "ops/blank_erase_protect_engines.h"
#include "screen/screen.h"
#include "screen/scroll_list.h"

namespace kt7 {

void chooseProtectMode(Kt7& kt) {
  // Filled with normal text, so that the item without the bar can be read too.
  clearWindow(kt, 4, 4, 9, 42, platform::kTextAttr);
  paintFrame(kt, 4, 4, 38, 4, platform::kFrameAttr);
  setTextPosition(kt, 5, 6);
  print(kt, "PROTECT");
  setTextPosition(kt, 6, 6);
  print(kt, "UNPROTECT");
  ScrollList list{.top = 5,
                  .rows = 2,
                  .left = 5,
                  .right = 40,
                  .highlightCol = 5,
                  .highlightWidth = 36,
                  .count = 2,
                  .wrap = true};
  for (;;) {
    std::uint8_t scan = scanCodeOf(listKey(kt, list));
    if (scan == kScanEsc) break;
    if (scan == kScanEnter) {
      kt.device.SectorProtectMode = static_cast<std::int16_t>(list.cursor + 1);
      break;
    }
  }
  clearWindow(kt, 4, 4, 9, 42, platform::kTextAttr);
}

}  // namespace kt7
