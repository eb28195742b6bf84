#pragma once
// editor/ -- the buffer view and editor.
// Duty: the hexadecimal and ASCII view of the buffer, cursor moves, data entry, the address
// jump and the layout settings. How: the view is drawn from the buffer store's window through
// the screen toolkit, and every byte changed goes through that window. May touch: files/ and
// below.
//
// The buffer editor: moving through the buffer and changing its bytes by hexadecimal digits,
// characters or decimal numbers, in the buffer panel or over the whole screen, with the address
// jump (ADRS) and the view size dialog (MATRIX) that the main menu also calls.
#include <cstdint>

namespace kt7 {

struct Kt7;

// The editor's key loop, entered from the main menu with the view prepared; returns after Esc.
void runEditor(Kt7& kt);
// One position right (left): a nibble in hexadecimal entry, a byte in character entry.
void stepRight(Kt7& kt);
void stepLeft(Kt7& kt);
// In hexadecimal entry, puts a cursor on a low nibble back on its byte's high nibble.
void snapToHighNibble(Kt7& kt);
// Stores the typed character into the byte under the cursor (hexadecimal digit, character or
// decimal digit) and moves on; keys that are none of these do nothing.
void enterData(Kt7& kt, std::uint16_t key);
// ADRS: a new CurrentAddress typed on the current-address line; the view redrawn from it.
void jumpToAddress(Kt7& kt);
// MATRIX: the number of lines of the full screen and the bytes per line of the FLEX layout.
void matrixDialog(Kt7& kt);
// A decimal number of at most `maxDigits` digits typed at (row, col): its value, -1 for Esc, -2
// for Enter on an empty field.
int numberField(Kt7& kt, int row, int col, int maxDigits);

}  // namespace kt7
