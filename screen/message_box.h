#pragma once
// The message box through which a failure is reported where it happens: an area cleared to
// normal text, a rim painted in a colour around it, message lines printed from one cell down,
// and a key wait. Each box is a constant of its owner; only its lines vary.
#include <cstdint>
#include <initializer_list>

#include "core/failure_note.h"

namespace kt7 {

struct Kt7;

// Both corners included; an area whose bottom is above its top is no area.
struct BoxArea {
  int top = 0, left = 0, bottom = -1, right = -1;
};

enum class BoxKeyWait {
  key,        // readKey: any key, taken whole
  character,  // readChar: a key without a character leaves its scan code for the next read
};

struct MessageBox {
  BoxArea clear = {};  // cleared to 0x07 before the box is drawn
  BoxArea rim = {};    // painted with `rimColour` as background, characters kept
  std::uint8_t rimColour = 3;
  int row = 0, col = 0;     // the first line; each further one on the next row
  bool tripleBeep = false;  // sounded before the key wait
  BoxKeyWait wait = BoxKeyWait::key;
  bool clearAfter = false;                // the cleared area is cleared again once the key has come
  FailureOf failureOf = FailureOf::word;  // whose failure the box reports (screen/failure_note.h)
};

// Draws `box` with `lines` (each printed at its row, keeping the attributes of the cells), notes
// the failure they report (all lines but the last, which asks for the key), waits for the key and
// clears the area again when the box says so.
void showMessageBox(Kt7& kt, const MessageBox& box, std::initializer_list<const char*> lines);

}  // namespace kt7
