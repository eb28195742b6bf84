#include "buffer/file_error_box.h"

#include <cstdio>
#include <cstring>

#include "core/buffer_context.h"
#include "screen/message_box.h"
#include "screen/screen.h"

namespace kt7 {
namespace {

constexpr MessageBox kFileErrorBox = framedBox(8, 48, {.wait = BoxKeyWait::kCharacter});

}  // namespace

void showFileErrorBox(BufferContext& kt, const char* message, int error) {
  char reason[40];
  std::snprintf(reason, sizeof reason, " %.35s", std::strerror(error));  // 36 cells inside
  showCursor(kt, 0);
  showMessageBox(kt, kFileErrorBox, {message, reason, " Press any key."});
}

}  // namespace kt7
