#pragma once
// files/ -- files in and out of the buffer.
// Duty: the Intel HEX, Motorola S and binary readers and writers, the load and save dialogs,
// the file chooser. How: one format per file; readers fill a RecordReport and show nothing,
// the dialogs tell the operator what it says. May touch: buffer/ and the layers below.
//
// The load and save dialogs of F1 and F2 (in the main menu and the editor) and of the batch L and
// S commands. Both draw in the menu panel's place, which their caller clears before and after.
// In batch mode they take the name and addresses given and ask nothing that has a value; a
// failure switches batch mode off and the dialog goes on with the operator.
#include <cstdint>

namespace kt7 {

struct Kt7;

// Asks for a file name (the chooser lists what matches) and a load offset, and loads the file in
// the format its name's ending selects. 0 after a load; -1 after Esc at the name, when the file
// cannot be opened or when the loader fails.
int loadDialog(Kt7& kt, const char* batchName, std::int32_t batchOffset);
// Asks for a file name (and whether to rewrite an existing file), the format and the address
// range, and writes the file. 0 after a save; -1 after Esc at the name, when the file cannot be
// created or when the writer fails. A batch start or end of 0 means the default.
int saveDialog(Kt7& kt, const char* batchName, std::int32_t batchStart, std::int32_t batchEnd);

}  // namespace kt7
