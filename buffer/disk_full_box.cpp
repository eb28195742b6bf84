#include "buffer/disk_full_box.h"

#include "core/kt7.h"
#include "screen/message_box.h"
#include "screen/screen.h"

namespace kt7 {

namespace {

constexpr MessageBox kDiskFullBox = {.clear = {4, 7, 7, 42},
                                     .rim = {4, 8, 7, 41},
                                     .row = 5,
                                     .col = 10,
                                     .wait = BoxKeyWait::character};

}  // namespace

void showDiskFullBox(Kt7& kt) {
  showCursor(kt, 0);
  showMessageBox(kt, kDiskFullBox, {"Disk full.", "Press any key."});
}

}  // namespace kt7
