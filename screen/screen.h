#pragma once
// screen/ -- the text-screen toolkit.
// Duty: cells, windows, frames, the list, the message box, prompts, key names and beeps that
// every menu and dialog draws with. How: writes into the console's cell grid through a
// ScreenContext and reads keys from it; a routine returns what the operator chose and lets the
// caller act. May touch: core/ and platform/, never the link or the buffer.
//
// The text-screen toolkit: cell writes, formatted output at the text position, windows,
// highlights, frames, the keyboard routines (with the names of the PC's key codes), the
// hexadecimal entry field, the yes/no prompt, the range box and the beeps. Rows and columns are
// counted from 1.
#include <cstdint>

#include "core/screen_state.h"
#include "platform/console/key_codes.h"

namespace kt7 {

struct ScreenContext;

// Exactly `length` characters of `text` from (row, col) in `attr`; a zero byte shows as an empty
// cell. The cursor does not move.
void writeText(ScreenContext& kt, int row, int col, const char* text, int length,
               std::uint8_t attr);
// The characters of `text` up to its end or `limit` (0: no limit), one cell at a time; the
// cursor ends on the last cell written.
void writeCells(ScreenContext& kt, int row, int col, const char* text, int limit,
                std::uint8_t attr);
// Moves the text position (and the cursor).
void setTextPosition(ScreenContext& kt, int row, int col);
// Formatted output at the text position; each character keeps the attribute of its cell.
void print(ScreenContext& kt, const char* format, ...) __attribute__((format(printf, 2, 3)));
void showCursor(ScreenContext& kt, int on);
// Moves the cursor without writing.
void setCursor(ScreenContext& kt, int row, int col);
// Fills the rectangle, both corners included, with spaces in `attr`.
void clearWindow(ScreenContext& kt, int top, int left, int bottom, int right, std::uint8_t attr);
// Moves the rectangle's rows up (down) by one; the row that comes free is blank in attribute 0.
void scrollWindowUp(ScreenContext& kt, int top, int left, int bottom, int right);
void scrollWindowDown(ScreenContext& kt, int top, int left, int bottom, int right);
// New attribute for `count` cells, characters kept; `asBackground` makes `attr` the background.
void paintSpan(ScreenContext& kt, int row, int col, int count, std::uint8_t attr,
               bool asBackground);
// Paints the rim of a rectangle with `colour` as background, characters kept.
void paintFrame(ScreenContext& kt, int row, int col, int width, int height, std::uint8_t colour);

// Keyboard.
std::uint16_t readKey(ScreenContext& kt);  // waits for a key and takes it
int keyReady(ScreenContext& kt);           // nonzero when a key waits; it stays queued
std::uint8_t shiftState(ScreenContext& kt);
// A key's character; a key without one gives 0 and then, on the next call, its scan code.
int readChar(ScreenContext& kt);
void flushKeys(ScreenContext& kt);
// Blocks until a key or a shift change may have arrived: the body of every polling wait.
void waitInput(ScreenContext& kt);

int hexDigitValue(int c);
std::uint32_t parseHex(const char* text);
// Lets the operator type a new hexadecimal value into the field at (row, col): 0 when a value
// was stored, 13 for Enter on an empty field, 27 for Esc.
int editHexField(ScreenContext& kt, int row, int col, std::int32_t& value, int maxLength,
                 bool allowSign);
// " Are you sure? (Y/N) Y": 0 yes, -1 no, 27 Esc.
int askYesNo(ScreenContext& kt, int row, int col);
// The box with the stored operation range (RangeStart, RangeEnd, RangeBufferStart) and
// " [Enter]=Execute".
void showRangeBox(ScreenContext& kt, int row, int col, std::int32_t romStart, std::int32_t romEnd,
                  std::int32_t bufferStart);

void speaker(ScreenContext& kt, int on);
void beep(ScreenContext& kt);        // 3 ticks
void tripleBeep(ScreenContext& kt);  // three tones of 1 tick, 2 ticks apart

}  // namespace kt7
