#pragma once
// The screen toolkit's own state beside the console.

namespace kt7 {

struct ScreenState {
  int pendingScanCode = -1;  // readChar's second half of a key without a character
};

}  // namespace kt7
