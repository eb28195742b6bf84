#pragma once
// The layout every chip operation shares in the menu panel: the title bar, the activity word,
// the progress scale and its bar, the transfer checksum and an engine's failure lines.

namespace kt7 {

struct Kt7;

inline constexpr int kBarCells = 40;

// The title at row 2, column 4, on a bar from column 4 to 47.
void drawOperationTitle(Kt7& kt, const char* title);
// The engine's activity word ("WRITING", ...) at row 8, column 4, after 30 blanks from column 2.
void showActivity(Kt7& kt, const char* word);
// "0% ... 50% ... 100%" on row 9 and the scale line on row 10.
void drawProgressScale(Kt7& kt);
// Bar cell k (from 0) on row 11, column 3 + k.
void drawBarCell(Kt7& kt, int k);
// CheckSum as four hexadecimal digits at row 10, column 70.
void showTransferSum(Kt7& kt);
// An engine's failure: `first` at row 13 and `second` at row 14, column 4, three beeps and a
// key. Returns -1.
int engineFailure(Kt7& kt, const char* first, const char* second);

}  // namespace kt7
