#include "ops/block_sums.h"

#include "buffer/buffer_store.h"
#include "core/kt7.h"
#include "core/protocol_words.h"
#include "link/command_link.h"
#include "link/line_wait.h"
#include "link/open_wait.h"
#include "link/serial_port.h"
#include "ops/byte_lanes.h"
#include "ops/engine_waits.h"
#include "ops/lane_sum.h"
#include "ops/operation_screen.h"
#include "ops/range_command.h"

namespace kt7 {

std::int64_t sumBlockLength(const DeviceState& s) {
  // A block a bar cell.
  std::int64_t length = bytesPerBarCell(s.DeviceEnd);
  if (s.WordDevice) length &= ~std::int64_t{1};
  return length;
}

SumBlock firstSumBlock(const DeviceState& s, std::int64_t start, std::int64_t end,
                       std::int64_t bufferStart) {
  const std::int64_t length = sumBlockLength(s);
  return {start, end - start + 1 >= length ? start + length - 1 : end, bufferStart};
}

BlockSumOutcome sumBlock(Kt7& kt, SumBlock& block, bool more, const char* operation, bool refusal) {
  const RangeCommand cmd =
      rangeCommand(protocol::kBlockSum, block.start, block.end, more ? protocol::kMoreSums : "");
  const char* command = cmd.text;
  if (sendCommand(kt, command) != 0) return BlockSumOutcome::kFailed;
  const LaneWalk walk = laneWalk(kt.device, block.start, block.end, block.bufferStart);
  block.nextBufferStart =
      nextLaneAddress(walk, walk.last) - (kt.device.WordDevice + 1) * kt.device.RomNumber;
  std::uint16_t localSum = 0;
  int letter = 0;
  std::int64_t addr = walk.first;
  // The block's letter may take as long as the chip needs.
  OpenWait wait;
  beginOpenWait(kt, wait);
  LinePasses passes(kt);
  for (;;) {
    enginePass();
    if (letter == protocol::kDoneG && addr > walk.last) break;
    if (addr <= walk.last) {
      if (!isResident(kt, addr) && makeResident(kt, static_cast<std::int32_t>(addr)) != 0)
        return BlockSumOutcome::kFailed;
      // Adding is work at memory speed: a span of bytes, then one look at the line.
      addLaneSpan(kt, walk, addr, localSum);
    }
    if (rxCount(kt) != 0) {
      letter = rxGet(kt);
      openWaitActivity(kt, wait);
      if (letter != protocol::kDoneG && !protocol::isFailed(letter)) {
        // The sums mean nothing after this: the local one is not complete, and the remote one
        // never came.
        recoverLink(kt);
        return BlockSumOutcome::kLinkLost;
      }
      char rest[kReplySize] = {};
      if (readReply(kt, rest) != 0) return BlockSumOutcome::kFailed;
      // Two characters the engine has no use for, then the sum in four hexadecimal digits.
      block.remoteSum = parseDigits(rest + 2, 4, 16);
      if (letter == protocol::kFailedF && refusal) return BlockSumOutcome::kRefused;
      if (letter == protocol::kFailedF) {
        engineFailure(kt, operation, " Cannot execute!\n", "Press any key.");
        return BlockSumOutcome::kFailed;
      }
      if (letter == protocol::kFailedN) return BlockSumOutcome::kDiffers;
      passes.busy();
      continue;
    }
    // Summing the buffer is work; only the wait for the letter after it is idle.
    if (addr <= walk.last) {
      passes.busy();
      continue;
    }
    const std::int64_t keyLook = wait.nextKeyLook;
    if (openWaitEnds(kt, wait)) {
      recoverLink(kt);
      return BlockSumOutcome::kFailed;
    }
    // The jump stops where the open wait next looks at the keys; a pass that looked costs more
    // than the idle ones after it, so the next one is measured afresh.
    if (wait.nextKeyLook != keyLook)
      passes.busy();
    else
      passes.idle(kNoPassLimit, wait.nextKeyLook);
  }
  return localSum == block.remoteSum ? BlockSumOutcome::kMatched : BlockSumOutcome::kDiffers;
}

bool bufferSum(Kt7& kt, const SumBlock& block, std::uint16_t& sum) {
  const LaneWalk walk = laneWalk(kt.device, block.start, block.end, block.bufferStart);
  sum = 0;
  for (std::int64_t addr = walk.first; addr <= walk.last;) {
    if (!isResident(kt, addr) && makeResident(kt, static_cast<std::int32_t>(addr)) != 0)
      return false;
    addLaneSpan(kt, walk, addr, sum, walk.last - addr + 1);
  }
  return true;
}

}  // namespace kt7
