#pragma once
// A read repeated where the chip is unstable (--read-repeat=N): after the read, every block's
// sum is asked of the programmer N times; a block whose sums vary or differ from the buffer's is
// narrowed by the sums of its halves down to pieces of kRepeatPieceBytes; only those pieces are
// read again over the line, and each bit is voted on over its readings (ops/bit_vote.h). The
// result and its figures go to Kt7::readCheck, with its stability.
#include <cstdint>

#include "ops/read_check.h"

namespace kt7 {

struct Kt7;

// The size the sums narrow an unstable block down to: the piece read again over the line.
inline constexpr std::int64_t kRepeatPieceBytes = 128;

// After a complete read of start..end (end already made odd for a word device), in place of
// checkRead: 0 when every bit settled (the buffer holds the voted bytes, CheckSum their sum), -1
// after a failure was shown (an unsettled bit names its address). Standard error gets a summary.
int repeatRead(Kt7& kt, std::int32_t start, std::int32_t end, std::int32_t bufferStart,
               const ReadAgain& readAgain);

}  // namespace kt7
