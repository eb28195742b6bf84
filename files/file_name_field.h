#pragma once
// The file name field of the load and save dialogs: typed at the end, Backspace the only edit.
#include <string>

namespace kt7 {

struct Kt7;

// Lets the operator edit `text` at (row, col), at most `maxLength` characters, the cursor after
// the last one. 0 after Enter, 0x1B after Esc; `text` holds what was typed in both cases.
int editFileName(Kt7& kt, int row, int col, std::string& text, int maxLength);

}  // namespace kt7
