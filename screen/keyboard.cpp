#include "screen/screen.h"

#include "core/kt7.h"

namespace kt7 {

std::uint16_t readKey(Kt7& kt) {
  return kt.pc.console.readKey();
}

int keyReady(Kt7& kt) {
  return kt.pc.console.keyReady() ? 1 : 0;
}

std::uint8_t shiftState(Kt7& kt) {
  return kt.pc.console.shiftState();
}

int readChar(Kt7& kt) {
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

void flushKeys(Kt7& kt) {
  while (keyReady(kt)) readKey(kt);
}

void waitInput(Kt7& kt) {
  kt.pc.console.waitInput();
}

}  // namespace kt7
