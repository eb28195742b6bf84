#pragma once
// The message box through which a failure is reported where it happens: an area cleared to
// normal text, a rim painted in a colour around it, message lines printed from one cell down,
// and a key wait. Each box is a constant of its owner; only its lines vary.
#include <cstdint>
#include <initializer_list>

#include "core/failure_note.h"
#include "platform/console/attributes.h"

namespace kt7 {

struct ScreenContext;

// Both corners included; an area whose bottom is above its top is no area.
struct BoxArea {
  int top = 0, left = 0, bottom = -1, right = -1;
};

enum class BoxKeyWait {
  kEy,         // readKey: any key, taken whole
  kCharacter,  // readChar: a key without a character leaves its scan code for the next read
};

struct MessageBox {
  BoxArea clear = {};  // cleared to kTextAttr before the box is drawn
  BoxArea rim = {};    // painted with `rimColour` as background, characters kept
  std::uint8_t rimColour = platform::kFrameAttr;
  int row = 0, col = 0;     // the first line; each further one on the next row
  bool tripleBeep = false;  // sounded before the key wait
  BoxKeyWait wait = BoxKeyWait::kEy;
  bool clearAfter = false;  // the cleared area is cleared again once the key has come
  FailureOf failureOf = FailureOf::kWord;  // whose failure the box reports (screen/failure_note.h)
};

// The framed box of a failure over the main screen's upper panel: cleared from row 4, column 7
// to `bottom` and `right`, its rim one column inside on the left and the right, its lines from
// row 5, column 10; the rest of the box as `rest` says.
constexpr MessageBox framedBox(int bottom, int right, MessageBox rest = {}) {
  rest.clear = {4, 7, bottom, right};
  rest.rim = {4, 8, bottom, right - 1};
  rest.row = 5;
  rest.col = 10;
  return rest;
}

// Draws `box` with `lines` (each printed at its row, keeping the attributes of the cells), notes
// the failure they report (all lines but the last, which asks for the key), waits for the key and
// clears the area again when the box says so.
void showMessageBox(ScreenContext& kt, const MessageBox& box,
                    std::initializer_list<const char*> lines);

}  // namespace kt7
