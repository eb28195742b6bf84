#pragma once
// What -v adds to the error output: a line that says what the program is doing, where no one
// asked for it otherwise nothing.
#include <string>

namespace kt7 {

struct LinkContext;

// "kt7: " and `text` as one line on the verbose output, when there is one.
void noteVerbose(LinkContext& kt, const std::string& text);
// A command line as text: its printable characters as they are, the others as \xNN.
std::string printableCommand(const std::string& command);

}  // namespace kt7
