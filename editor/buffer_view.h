#pragma once
// The buffer view: lines of an address, the bytes in hexadecimal or decimal and their characters,
// in the buffer panel (NORMAL/HEX, five lines) or over the whole screen (NORMAL or FLEX, HEX or
// DEC), with its heading, the function-key bar, the key hint and the text cursor.
#include <cstdint>

namespace kt7 {

struct Kt7;

// Sets the view's rows (`lines` data lines from `firstRow`) and draws the heading, the
// function-key bar and the key hint.
void layoutView(Kt7& kt, int firstRow, int lines);
// The "Current Address" line, the columns of the layout in force, the column heading and, in
// full screen, the page sizes and the mode label on row 1.
void drawViewHeader(Kt7& kt);
// Draws the data line at (row, col) that holds `address` in the cursor's column.
void formatViewLine(Kt7& kt, int row, int col, std::int32_t address);
// Redraws every data line with the cursor staying on its row.
void redrawViewAroundCursor(Kt7& kt);
// Puts the line of CurrentAddress on the first row with the cursor on it and redraws every line.
void redrawViewFromCurrent(Kt7& kt);
// Scrolls the data lines up (down) by one and draws the line that comes in at the bottom (top).
void scrollViewUp(Kt7& kt);
void scrollViewDown(Kt7& kt);
// Wraps CurrentAddress into its range, makes it resident and shows its new value.
void normalizeCurrentAddress(Kt7& kt);
// Moves the text cursor to the cursor's cell.
void placeEditCursor(Kt7& kt);
// The key hint on row 24: " [HOME]=EDIT " or " [ESC]=MENU ".
void drawEditHint(Kt7& kt);

}  // namespace kt7
