#pragma once
// The line that says why a batch word failed, in the words the screen showed for it: the chip
// operation's failure ("VERIFY failed: NG : 023456 00 DC"), the word's own ("S=rd.bin: There is
// a same name file.") or the link's ("Comunication error occured!").
#include <string>

namespace kt7 {

struct Kt7;

// A batch word's pass of the main loop begins: nothing of it has failed yet.
void beginBatchWord(Kt7& kt);
// Its pass has ended, or a wait inside it has ended the run (`unwound`); a word that ended batch
// mode, or whose wait ended the run, leaves its failure line in Kt7::batchFailure.
void endBatchWord(Kt7& kt, bool unwound);
// The line for the failure noted last, begun with the batch word where it is the word's; empty
// when none was noted.
std::string failureLine(const Kt7& kt);

}  // namespace kt7
