#pragma once
// Chooses at start-up where the shift flags come from: the Linux console, a terminal that
// answers the kitty keyboard query, or else modifyOtherKeys with F12 standing in for Shift.
#include <cstdint>
#include <vector>

#include "platform/terminal/key_parser.h"
#include "platform/terminal/shift_tracking.h"

namespace kt7::platform {

struct KeyboardProbe {
  ShiftMode mode = ShiftMode::kModifyOtherKeys;
  KeyParser parser;             // holds a sequence that was still arriving
  std::vector<KeyEvent> early;  // keys typed while the terminal was asked
};

// Asks the terminal (queries written to `writeFd`, answers read from `keyboardFd`) and waits for
// its answer at most `timeoutMs`. A terminal that answers the kitty query (CSI ? u) before its
// device attributes (CSI c) speaks the kitty protocol.
KeyboardProbe probeKeyboard(int keyboardFd, int writeFd, bool linuxConsole, int timeoutMs);

// The sequences that switch a mode's keyboard reporting on and off.
const char* keyboardModeOn(ShiftMode mode);
const char* keyboardModeOff(ShiftMode mode);

}  // namespace kt7::platform
