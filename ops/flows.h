#pragma once
// ops/ -- the chip operations.
// Duty: the operation flows (title, range, confirmation, engines in order) and the engines
// that read, write, verify, blank check, erase and protect. How: an engine speaks the command
// protocol over the link and moves bytes through the buffer window; it returns 0 or -1 and
// names its failure. May touch: editor/ and below.
//
// The operation flows of the data operations: the title, the range, the engines in order, the
// beep of success and the programmer greeted again. Each returns 0 when every engine succeeded
// and -1 when the operator cancelled or an engine failed.

namespace kt7 {

struct Kt7;

int writeFlow(Kt7& kt);
int verifyFlow(Kt7& kt);
int readFlow(Kt7& kt);
int blankWriteVerifyFlow(Kt7& kt);
int writeVerifyFlow(Kt7& kt);
int readVerifyFlow(Kt7& kt);

}  // namespace kt7
