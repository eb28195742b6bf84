#pragma once
// The programmer's 16-bit sum of one block of the chip ("s" command) against the sum of the same
// buffer bytes, as the block-sum verify and the check of a read ask for it.
#include <cstdint>

namespace kt7 {

struct Kt7;
struct DeviceState;

enum class BlockSumOutcome {
  kMatched,   // the sums agree
  kDiffers,   // the sums differ or the programmer answered "N"
  kFailed,    // "F" (its box shown), a window fault or a wait that had to end
  kLinkLost,  // a byte that is no letter: the link has been recovered
  kRefused,   // "F" where the caller takes it for a refusal of the sums (no box shown)
};

struct SumBlock {
  std::int64_t start, end, bufferStart;
  std::uint16_t remoteSum = 0;
  std::int64_t nextBufferStart = 0;  // bufferStart of the block after it
};

// The length of the blocks: a fortieth of the device, even for a word device.
std::int64_t sumBlockLength(const DeviceState& s);
// The first block of start..end.
SumBlock firstSumBlock(const DeviceState& s, std::int64_t start, std::int64_t end,
                       std::int64_t bufferStart);
// One block: the command ("c" appended when `more` blocks follow), then the buffer bytes added
// while the programmer adds the chip's. `operation` names the operation in a failure's report.
// With `refusal`, an "F" is kRefused instead of a failure.
BlockSumOutcome sumBlock(Kt7& kt, SumBlock& block, bool more, const char* operation,
                         bool refusal = false);
// The sum of the block's buffer bytes; false after a window fault (its box shown).
bool bufferSum(Kt7& kt, const SumBlock& block, std::uint16_t& sum);

}  // namespace kt7
