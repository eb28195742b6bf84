#include "buffer/disk_full_box.h"

#include "core/buffer_context.h"
#include "screen/message_box.h"
#include "screen/screen.h"

namespace kt7 {

namespace {

constexpr MessageBox kDiskFullBox = framedBox(7, 42, {.wait = BoxKeyWait::kCharacter});

}  // namespace

void showDiskFullBox(BufferContext& kt) {
  showCursor(kt, 0);
  showMessageBox(kt, kDiskFullBox, {"Disk full.", "Press any key."});
}

}  // namespace kt7
