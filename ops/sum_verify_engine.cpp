// The verify of firmware 40 and later: the chip's 16-bit sum of each block against the sum of
// the same buffer bytes, with the data verify for a block that does not match.

#include "buffer/buffer_store.h"
#include "core/kt7.h"
#include "core/protocol_words.h"
#include "link/command_link.h"
#include "ops/block_sums.h"
#include "ops/engines.h"
#include "ops/operation_screen.h"
#include "platform/console/attributes.h"
#include "screen/screen.h"

namespace kt7 {

int sumVerifyEngine(Kt7& kt, std::int32_t start, std::int32_t end, std::int32_t bufferStart) {
  const std::int64_t blockLen = sumBlockLength(kt.device);
  showActivity(kt, "VERIFYING");
  std::uint16_t total = 0;
  int cells = 0;
  int result = 0;
  if (kt.device.WordDevice) end |= 1;
  drawProgressScale(kt, std::int64_t{end} - start + 1, blockLen);
  const std::int64_t overallEnd = end;
  SumBlock block = firstSumBlock(kt.device, start, end, bufferStart);
  bool windowStep = true;
  while (block.start <= overallEnd) {
    BlockSumOutcome outcome = sumBlock(kt, block, block.end < overallEnd, "VERIFY");
    if (outcome == BlockSumOutcome::kFailed) {
      result = -1;
      // "F" and window faults skip the window step; so does a command that could not be sent.
      windowStep = false;
      break;
    }
    // After a link recovery nothing of this verify can pass: the operator has seen the error,
    // and the sums of the block are not complete.
    if (outcome == BlockSumOutcome::kLinkLost) {
      result = -1;
      break;
    }
    if (outcome == BlockSumOutcome::kDiffers) {
      if (makeCurrentAddressResident(kt) != 0) {
        result = -1;
        windowStep = false;
        break;
      }
      // Byte by byte, so that the programmer names the first difference.
      NestedProgress fallback(kt);
      if (sendCommand(kt, protocol::kEndSums) != 0 ||
          verifyEngine(kt, static_cast<std::int32_t>(block.start),
                       static_cast<std::int32_t>(block.end),
                       static_cast<std::int32_t>(block.bufferStart)) != 0) {
        result = -1;
        break;
      }
      // The block passed after all: the chip holds the buffer's bytes, whose sum counts, not the
      // programmer's that differed. The blocks after it are still verified by their sums, under
      // this engine's own bar again.
      std::uint16_t held = 0;
      if (!bufferSum(kt, block, held)) {
        result = -1;
        windowStep = false;
        break;
      }
      total = static_cast<std::uint16_t>(total + held);
      showActivity(kt, "VERIFYING");
      clearWindow(kt, 11, 3, 11, 2 + kBarCells, platform::kTextAttr);
      for (int k = 0; k < cells; ++k) drawBarCell(kt, k);
    } else {
      total = static_cast<std::uint16_t>(total + block.remoteSum);
    }
    // The bytes compared, by their sums or one by one.
    countMoved(kt.progress, block.end - block.start + 1);
    block.bufferStart = block.nextBufferStart;
    block.start = block.end + 1;
    block.end += blockLen;
    if (block.end > overallEnd)
      block.end = overallEnd;
    else
      drawBarCell(kt, cells++);
  }
  if (windowStep && makeCurrentAddressResident(kt) != 0) result = -1;
  kt.link.CheckSum = total;
  showTransferSum(kt);
  return result;
}

}  // namespace kt7
