#pragma once
// --serial around a write: a number reserved under the state file's lock and put into the
// buffer before the write, then used once the chip passed or given back once it failed; each
// chip so settled adds a line to --log.

namespace kt7 {

struct Kt7;

// Before a write: reserves the next number and puts it into the buffer. -1 when it is refused
// (the state file cannot be used, or the number does not fit): its box was shown.
int putSerialNumber(Kt7& kt);
// The chip written last passed or failed: its serial number counts as used or goes back to the
// free numbers, and the log gets the chip's line. Nothing when no chip is pending.
void settleChip(Kt7& kt, bool passed);

}  // namespace kt7
