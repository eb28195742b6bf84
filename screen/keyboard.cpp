#include "screen/screen.h"

#include "core/screen_context.h"

namespace kt7 {

std::uint16_t readKey(ScreenContext& kt) {
  return kt.console.readKey();
}

int keyReady(ScreenContext& kt) {
  return kt.console.keyReady() ? 1 : 0;
}

std::uint8_t shiftState(ScreenContext& kt) {
  return kt.console.shiftState();
}

int readChar(ScreenContext& kt) {
  if (kt.screen.pendingScanCode >= 0) {
    int scan = kt.screen.pendingScanCode;
    kt.screen.pendingScanCode = -1;
    return scan;
  }
  std::uint16_t key = readKey(kt);
  int ch = static_cast<unsigned char>(charOf(key));
  if (ch == 0) kt.screen.pendingScanCode = scanCodeOf(key);
  return ch;
}

void flushKeys(ScreenContext& kt) {
  while (keyReady(kt)) readKey(kt);
}

void waitInput(ScreenContext& kt) {
  kt.console.waitInput();
}

}  // namespace kt7
