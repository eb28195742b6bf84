#pragma once
// The screen toolkit's own state beside the console.
#include <cstdint>

namespace kt7 {

struct ScreenState {
  int pendingScanCode = -1;  // readChar's second half of a key without a character
  // The buffer view fills the screen: the main screen's frames and menu lines are not shown, so
  // what ends a box leaves them undrawn. Set by the editor and the main loop.
  std::int16_t FullScreenEditor = 0;
};

}  // namespace kt7
