#include "files/create_error_box.h"

#include <cstdio>
#include <cstring>

#include "core/kt7.h"
#include "screen/message_box.h"
#include "screen/screen.h"

namespace kt7 {
namespace {

// The read error box's place and shape.
constexpr MessageBox kCreateErrorBox = {.clear = {4, 7, 8, 48},
                                        .rim = {4, 8, 8, 47},
                                        .row = 5,
                                        .col = 10,
                                        .wait = BoxKeyWait::character};

}  // namespace

void showCreateErrorBox(Kt7& kt, int error) {
  char reason[40];
  std::snprintf(reason, sizeof reason, " %.35s", std::strerror(error));  // 36 cells inside
  showCursor(kt, 0);
  showMessageBox(kt, kCreateErrorBox, {" Can not create the file.", reason, " Press any key."});
}

}  // namespace kt7
