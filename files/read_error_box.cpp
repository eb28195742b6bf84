#include "files/read_error_box.h"

#include <cstring>

#include "core/kt7.h"
#include "screen/screen.h"

namespace kt7 {

void showReadErrorBox(Kt7& kt, int error) {
  showCursor(kt, 0);
  clearWindow(kt, 4, 7, 8, 48, 0x07);
  paintFrame(kt, 4, 8, 40, 5, 3);
  setTextPosition(kt, 5, 10);
  print(kt, " Can not read the file.");
  setTextPosition(kt, 6, 10);
  print(kt, " %.35s", std::strerror(error));  // the frame's inside holds 36 characters
  setTextPosition(kt, 7, 10);
  print(kt, " Press any key.");
  readChar(kt);
}

}  // namespace kt7
