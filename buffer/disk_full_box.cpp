#include "buffer/disk_full_box.h"

#include "core/kt7.h"
#include "screen/screen.h"

namespace kt7 {

void showDiskFullBox(Kt7& kt) {
  showCursor(kt, 0);
  clearWindow(kt, 4, 7, 7, 42, 0x07);
  paintFrame(kt, 4, 8, 34, 4, 3);
  setTextPosition(kt, 5, 10);
  print(kt, "Disk full.");
  setTextPosition(kt, 6, 10);
  print(kt, "Press any key.");
  readChar(kt);
}

}  // namespace kt7
