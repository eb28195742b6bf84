#pragma once
// The check of a read against the programmer's block sums: whether the operator wants it, and
// how the last read's check went (for whoever reports on the read afterwards).
#include <optional>

#include "core/read_stability.h"

namespace kt7 {

enum class ReadCheckOutcome {
  kNotMade,      // the read failed before its data were complete
  kOff,          // --no-read-check
  kUnavailable,  // a programmer without block sums (firmware before 40)
  kMatched,      // every block's sum agreed, some perhaps after being read again
  kRefused,      // the programmer refused the sums ("F" to the first): the read stands unchecked
  kFailed,       // a block still differed after its last reading, or the check met a fault
};

struct ReadCheck {
  ReadCheckOutcome outcome = ReadCheckOutcome::kNotMade;
  int blocks = 0;                          // blocks whose sums were compared
  int rereads = 0;                         // times a block was read again
  std::optional<ReadStability> stability;  // --read-repeat: what the repeated read found
  // The read's transfer met a line error, a time-out or a block asked again (set by the engine),
  // or bytes came after its last one (set by the check).
  bool lineTrouble = false;
  // The line showed an error during the read: every block was read a second time and compared.
  bool confirmed = false;
  // Blocks of a block-mode read that came after a "g" the programmer may have missed and hold
  // the bytes of the block before them, and the ROM address of the first.
  int possiblyRepeated = 0;
  long firstRepeatedAt = -1;
};

}  // namespace kt7
