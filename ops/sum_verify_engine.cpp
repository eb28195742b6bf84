// The verify of firmware 40 and later: the chip's 16-bit sum of each block against the sum of
// the same buffer bytes, with the data verify for a block that does not match.

#include "buffer/buffer_store.h"
#include "core/kt7.h"
#include "link/command_link.h"
#include "link/line_wait.h"
#include "link/open_wait.h"
#include "link/serial_port.h"
#include "ops/byte_lanes.h"
#include "ops/engine_waits.h"
#include "ops/engines.h"
#include "ops/lane_sum.h"
#include "ops/operation_screen.h"
#include "ops/range_command.h"
#include "screen/screen.h"

namespace kt7 {
namespace {

enum class BlockOutcome {
  Matched,   // the sums agree
  Differs,   // the sums differ or the programmer answered "N": the data verify decides
  Failed,    // "F", a window fault or a wait that had to end: the engine stops here
  LinkLost,  // an unexpected byte: the link was recovered, the sums are compared as they stand
};

struct Block {
  std::int64_t start, end, bufferStart;
  std::uint16_t remoteSum = 0;
  std::int64_t nextBufferStart = 0;  // bufferStart of the block after it
};

// One block: the command, then the buffer bytes added while the programmer adds the chip's.
BlockOutcome sumBlock(Kt7& kt, Block& block, bool more) {
  AppState& s = kt.state;
  const RangeCommand cmd = rangeCommand('s', block.start, block.end, more ? "c" : "");
  const char* command = cmd.text;
  if (sendCommand(kt, command) != 0) return BlockOutcome::Failed;
  const LaneWalk walk = laneWalk(s, block.start, block.end, block.bufferStart);
  block.nextBufferStart = nextLaneAddress(walk, walk.last) - (s.WordDevice + 1) * s.RomNumber;
  std::uint16_t localSum = 0;
  int letter = 0;
  std::int64_t addr = walk.first;
  // The block's letter may take as long as the chip needs.
  OpenWait wait;
  beginOpenWait(kt, wait);
  LinePasses passes(kt);
  for (;;) {
    enginePass();
    if (letter == 'G' && addr > walk.last) break;
    if (addr <= walk.last) {
      if (!isResident(kt, addr) && makeResident(kt, static_cast<std::int32_t>(addr)) != 0)
        return BlockOutcome::Failed;
      // Adding is work at memory speed: a span of bytes, then one look at the line.
      addLaneSpan(kt, walk, addr, localSum);
    }
    if (rxCount(kt) != 0) {
      letter = rxGet(kt);
      openWaitActivity(kt, wait);
      if (letter != 'G' && letter != 'F' && letter != 'N') {
        recoverLink(kt);
        return localSum == block.remoteSum ? BlockOutcome::LinkLost : BlockOutcome::Differs;
      }
      char rest[kReplySize] = {};
      if (readReply(kt, rest) != 0) return BlockOutcome::Failed;
      // Two characters the engine has no use for, then the sum in four hexadecimal digits.
      block.remoteSum = parseDigits(rest + 2, 4, 16);
      if (letter == 'F') {
        engineFailure(kt, " Cannot execute!\n", "Press any key.");
        return BlockOutcome::Failed;
      }
      if (letter == 'N') return BlockOutcome::Differs;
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
      return BlockOutcome::Failed;
    }
    // The jump stops where the open wait next looks at the keys; a pass that looked costs more
    // than the idle ones after it, so the next one is measured afresh.
    if (wait.nextKeyLook != keyLook)
      passes.busy();
    else
      passes.idle(kNoPassLimit, wait.nextKeyLook);
  }
  return localSum == block.remoteSum ? BlockOutcome::Matched : BlockOutcome::Differs;
}

}  // namespace

int sumVerifyEngine(Kt7& kt, std::int32_t start, std::int32_t end, std::int32_t bufferStart) {
  AppState& s = kt.state;
  std::int64_t blockLen = s.DeviceEnd / 40;
  showActivity(kt, "VERIFYING");
  std::uint16_t total = 0;
  int cells = 0;
  int result = 0;
  if (s.WordDevice) {
    end |= 1;
    blockLen &= ~std::int64_t{1};
  }
  drawProgressScale(kt, std::int64_t{end} - start + 1, blockLen);
  const std::int64_t overallEnd = end;
  Block block{start, end - start + 1 >= blockLen ? start + blockLen - 1 : end, bufferStart};
  bool windowStep = true;
  while (block.start <= overallEnd) {
    BlockOutcome outcome = sumBlock(kt, block, block.end < overallEnd);
    if (outcome == BlockOutcome::Failed) {
      result = -1;
      // "F" and window faults skip the window step; so does a command that could not be sent.
      windowStep = false;
      break;
    }
    if (outcome == BlockOutcome::LinkLost) result = -1;
    if (outcome == BlockOutcome::Differs) {
      if (makeCurrentAddressResident(kt) != 0) {
        result = -1;
        windowStep = false;
        break;
      }
      // Byte by byte, so that the programmer names the first difference.
      NestedProgress fallback(kt);
      if (sendCommand(kt, "x") != 0 ||
          verifyEngine(kt, static_cast<std::int32_t>(block.start),
                       static_cast<std::int32_t>(block.end),
                       static_cast<std::int32_t>(block.bufferStart)) != 0) {
        result = -1;
        break;
      }
      // The block passed after all; the blocks after it are still verified by their sums, under
      // this engine's own bar again.
      showActivity(kt, "VERIFYING");
      clearWindow(kt, 11, 3, 11, 2 + kBarCells, 0x07);
      for (int k = 0; k < cells; ++k) drawBarCell(kt, k);
    } else {
      total = static_cast<std::uint16_t>(total + block.remoteSum);
    }
    block.bufferStart = block.nextBufferStart;
    block.start = block.end + 1;
    block.end += blockLen;
    if (block.end > overallEnd)
      block.end = overallEnd;
    else
      drawBarCell(kt, cells++);
  }
  if (windowStep && makeCurrentAddressResident(kt) != 0) result = -1;
  s.CheckSum = total;
  showTransferSum(kt);
  return result;
}

}  // namespace kt7
