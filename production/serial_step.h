#pragma once
// --serial around a write: a number reserved under the state file's lock and put into the
// buffer before the write, then used once the chip passed, spent once a chip that may hold it
// failed, or given back when it never reached the chip; each chip tried adds a line to --log.

namespace kt7 {

struct Kt7;

// Before a write: reserves the next number and puts it into the buffer. -1 when it is refused
// (the state file cannot be used, or the number does not fit): its box was shown.
int putSerialNumber(Kt7& kt);
// The chip written last passed or failed: its serial number counts as used, spent or freed, and
// the log gets the chip's line (its reason when it failed). Nothing when no chip is pending.
void settleChip(Kt7& kt, bool passed);
// A word or flow that was to change the chip ended before any write (a wrong ID, a blank check
// that failed): the chip tried gets its log line when it `failed`.
void settleTriedChip(Kt7& kt, bool failed);

}  // namespace kt7
