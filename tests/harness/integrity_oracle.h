#pragma once
// One case of the integrity oracle: a data operation of the real engines against the simulated
// programmer in virtual time, under one fault with one seed, judged by the first promise. A
// success of a run that carries a check must leave exactly the right bytes (the chip's in the
// buffer after a read, the image's on the chip after a write and its verify, with Check_Sum
// theirs); a success without a check must say which check is missing; a failure must be shown.
// Shared by the oracle test and its fuzz target, so it uses no test framework.
#include <cstdint>
#include <string>

namespace kt7::test {

enum class OracleStep { kNone, kWrite, kVerify, kSumVerify, kStreamRead, kBlockRead };

struct OracleOperation {
  const char* name;
  OracleStep first, second;  // a write is followed by its verify
  int firmware;
  bool readCheck;  // --no-read-check when false
  bool noBlock;    // the programmer refuses block mode
};

struct OracleChip {
  const char* name;
  const char* part;
  std::int32_t start, end;  // the range, ROM addresses
  std::int32_t bufferStart;
  int busSize, romNumber;
};

// `options` may hold "%K": it becomes a count from 1 to `span` drawn from the seed. A fault
// with `signal` set is a terminating signal (SIGTERM, SIGINT or SIGHUP, drawn from the seed) at
// the idle pass of the clock drawn the same way, counted from the operation's start.
struct OracleFault {
  const char* name;
  const char* options;
  long span;
  bool signal = false;
};

struct OracleTally {
  int exact = 0;      // succeeded with a check, and the bytes are right
  int unchecked = 0;  // succeeded without a check, and said so
  int failed = 0;     // failed, and showed it
  int wrong = 0;      // broke the promise
  // Of those, reads whose wrong bytes are all single-bit errors that cancel in the sums, in a
  // check that saw no line trouble and read nothing again: what 16-bit additive sums cannot
  // see (README "Reads are checked" gives its rate).
  int cancelling = 0;
  OracleTally& operator+=(const OracleTally& o) {
    exact += o.exact;
    unchecked += o.unchecked;
    failed += o.failed;
    wrong += o.wrong;
    cancelling += o.cancelling;
    return *this;
  }
};

// Runs the case; a broken promise counts in `wrong` and is described in `why`.
OracleTally runOracleCase(const OracleOperation& op, const OracleChip& chip,
                          const OracleFault& fault, unsigned seed, std::string* why = nullptr);

}  // namespace kt7::test
