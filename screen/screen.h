#pragma once
// The text-screen toolkit: cell writes, formatted output at the text position, windows,
// highlights, frames, the keyboard routines (with the names of the PC's key codes), the
// hexadecimal entry field, the yes/no prompt, the range box and the beeps. Rows and columns are
// counted from 1.
#include <cstdint>

#include "core/screen_state.h"
#include "platform/key_codes.h"

namespace kt7 {

struct Kt7;

// Exactly `length` characters of `text` from (row, col) in `attr`; a zero byte shows as an empty
// cell. The cursor does not move.
void writeText(Kt7& kt, int row, int col, const char* text, int length, std::uint8_t attr);
// The characters of `text` up to its end or `limit` (0: no limit), one cell at a time; the
// cursor ends on the last cell written.
void writeCells(Kt7& kt, int row, int col, const char* text, int limit, std::uint8_t attr);
// Moves the text position (and the cursor).
void setTextPosition(Kt7& kt, int row, int col);
// Formatted output at the text position; each character keeps the attribute of its cell.
void print(Kt7& kt, const char* format, ...) __attribute__((format(printf, 2, 3)));
void showCursor(Kt7& kt, int on);
// Moves the cursor without writing.
void setCursor(Kt7& kt, int row, int col);
// Fills the rectangle, both corners included, with spaces in `attr`.
void clearWindow(Kt7& kt, int top, int left, int bottom, int right, std::uint8_t attr);
// Moves the rectangle's rows up (down) by one; the row that comes free is blank in attribute 0.
void scrollWindowUp(Kt7& kt, int top, int left, int bottom, int right);
void scrollWindowDown(Kt7& kt, int top, int left, int bottom, int right);
// New attribute for `count` cells, characters kept; `asBackground` makes `attr` the background.
void paintSpan(Kt7& kt, int row, int col, int count, std::uint8_t attr, bool asBackground);
// Paints the rim of a rectangle with `colour` as background, characters kept.
void paintFrame(Kt7& kt, int row, int col, int width, int height, std::uint8_t colour);

// Keyboard.
std::uint16_t readKey(Kt7& kt);  // waits for a key and takes it
int keyReady(Kt7& kt);           // nonzero when a key waits; it stays queued
std::uint8_t shiftState(Kt7& kt);
// A key's character; a key without one gives 0 and then, on the next call, its scan code.
int readChar(Kt7& kt);
void flushKeys(Kt7& kt);
// Blocks until a key or a shift change may have arrived: the body of every polling wait.
void waitInput(Kt7& kt);

int hexDigitValue(int c);
std::uint32_t parseHex(const char* text);
// Lets the operator type a new hexadecimal value into the field at (row, col): 0 when a value
// was stored, 13 for Enter on an empty field, 27 for Esc.
int editHexField(Kt7& kt, int row, int col, std::int32_t& value, int maxLength, bool allowSign);
// " Are you sure? (Y/N) Y": 0 yes, -1 no, 27 Esc.
int askYesNo(Kt7& kt, int row, int col);
// The box with the stored operation range and " [Enter]=Execute".
void showRangeBox(Kt7& kt, int row, int col);

void speaker(Kt7& kt, int on);
void beep(Kt7& kt);        // 3 ticks
void tripleBeep(Kt7& kt);  // three tones of 1 tick, 2 ticks apart

}  // namespace kt7
