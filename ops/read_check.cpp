#include "ops/read_check.h"

#include <algorithm>

#include "core/kt7.h"
#include "link/command_link.h"
#include "link/serial_port.h"
#include "ops/block_sums.h"

namespace kt7 {
namespace {

// A block is read this many times more before the read gives up on it.
constexpr int kRereads = 3;
constexpr int kFirstSumFirmware = 40;

}  // namespace

int checkRead(Kt7& kt, std::int32_t start, std::int32_t end, std::int32_t bufferStart,
              const ReadAgain& readAgain) {
  AppState& s = kt.state;
  ReadCheck& check = kt.readCheck;
  check = {};
  if (!kt.options.readCheck) {
    check.outcome = ReadCheckOutcome::kOff;
    return 0;
  }
  if (s.FirmwareVersion < kFirstSumFirmware) {
    check.outcome = ReadCheckOutcome::kUnavailable;
    return 0;
  }
  check.outcome = ReadCheckOutcome::kFailed;
  // Whatever the read left in the ring is no answer to a sum.
  drainRing(kt);
  const std::int64_t blockLen = sumBlockLength(s);
  SumBlock block = firstSumBlock(s, start, end, bufferStart);
  for (int tries = 0; block.start <= end;) {
    if (tries == 0) ++check.blocks;
    switch (sumBlock(kt, block, block.end < end, "READ")) {
      case BlockSumOutcome::kMatched:
        tries = 0;
        block.bufferStart = block.nextBufferStart;
        block.start = block.end + 1;
        block.end = std::min<std::int64_t>(block.end + blockLen, end);
        continue;
      case BlockSumOutcome::kDiffers:
        break;
      case BlockSumOutcome::kFailed:
      case BlockSumOutcome::kLinkLost:
        return -1;
    }
    if (tries++ == kRereads) {
      // The chip does not read the same twice, or the line spoils every reading.
      showLinkError(kt);
      return -1;
    }
    std::uint16_t before = 0, after = 0;
    if (!bufferSum(kt, block, before)) return -1;
    if (sendCommand(kt, "x") != 0) return -1;
    ++check.rereads;
    const LaneWalk walk = laneWalk(s, block.start, block.end, block.bufferStart);
    if (readAgain(kt, static_cast<std::int32_t>(block.start), static_cast<std::int32_t>(block.end),
                  walk, after) != ReadTransfer::kComplete)
      return -1;
    s.CheckSum = static_cast<std::uint16_t>(s.CheckSum - before + after);
  }
  check.outcome = ReadCheckOutcome::kMatched;
  return 0;
}

}  // namespace kt7
