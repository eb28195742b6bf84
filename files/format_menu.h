#pragma once
// The save dialog's menu of the three file formats.
#include <string>

namespace kt7 {

struct Kt7;

// The labels of the formats in menu order: binary, Intel HEX, Motorola S.
extern const char* const kFormatLabels[3];

// The framed menu at (row, col), starting on binary: 0, 1 or 2 with `label` set to the chosen
// format's label, or 0x1B for Esc. The menu's area is cleared again when it ends.
int chooseFormat(Kt7& kt, std::string& label, int row, int col);

}  // namespace kt7
