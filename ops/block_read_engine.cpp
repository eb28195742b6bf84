// The read of a programmer in block mode: blocks that end where the ROM address meets BlockMask,
// each acknowledged with "g" or asked again with "n" after a line error or a time-out, within an
// allowance of errors; "e" ends the read and "q" gives it up.

#include <algorithm>

#include "buffer/buffer_store.h"
#include "core/kt7.h"
#include "link/command_link.h"
#include "link/serial_port.h"
#include "link/tick_counter.h"
#include "ops/byte_lanes.h"
#include "ops/engine_waits.h"
#include "ops/engines.h"
#include "ops/operation_screen.h"
#include "ops/range_command.h"
#include "ops/read_check.h"
#include "ops/read_steps.h"

namespace kt7 {
namespace {

// Time limits in delay units of about 1.1 ms.
constexpr std::uint32_t kFirstByteUnits = 300;
constexpr std::uint32_t kNextByteUnits = 6;
constexpr std::uint32_t kAfterBlockUnits = 100;
constexpr std::uint32_t kAfterRetryUnits = 7;
// A USB adapter hands received bytes over in packets, up to 16 ms late (its latency timer), and
// a busy PC looks at the line as late: the waits between the bytes of a block and after "n" are
// never shorter than this, and before "n" the line must have been quiet this long (many
// character times at any speed).
constexpr std::uint32_t kLateUnits = 20;
constexpr int kFirstAllowance = 10;
constexpr int kBlockAllowance = 50;

// The bar of a whole read: cells by the device's fortieths, at the ends of blocks.
struct BlockBar {
  std::int64_t chunk;
  std::int64_t threshold;
  bool fine;
  int cells = 0;

  void blockDone(Kt7& kt, std::int64_t count, int mask) {
    threshold -= mask + 1;
    if (threshold > 0) return;
    if (fine) {
      const std::int64_t target = (count + 1) * 40 / (std::int64_t{kt.state.DeviceEnd} + 1);
      while (cells < target && cells < kBarCells) {
        drawBarCell(kt, cells++);
        threshold += chunk;
      }
    } else if (cells < kBarCells) {
      drawBarCell(kt, cells++);
      threshold += chunk;
    }
  }
};

// Drops what the line still brings until it has been quiet for `quiet` polls: the rest of a
// block that was given up must not be counted as the block asked again. False when bytes keep
// coming beyond `limit` (no programmer sends that much unasked).
bool drainUntilQuiet(Kt7& kt, std::uint32_t quiet, long limit) {
  for (long dropped = 0; dropped <= limit; ++dropped) {
    std::uint32_t wait = quiet;
    if (!pollForByte(kt, wait)) return true;
    rxGet(kt);
  }
  return false;
}

// The blocks of start..end from the programmer into the buffer along `walk`; `sum` becomes the
// sum of the blocks accepted. `bar` is drawn on when given. kNotSent: a command did not go out
// (the link recovery has run).
ReadTransfer receiveBlocks(Kt7& kt, std::int32_t start, std::int32_t end, const LaneWalk& walk,
                           std::uint16_t& sum, BlockBar* bar) {
  AppState& s = kt.state;
  std::int64_t addr = walk.first;
  const RangeCommand cmd = rangeCommand('R', start, end);
  const char* command = cmd.text;
  char reply[kReplySize];
  for (int tries = 3;;) {
    reply[0] = 0;
    if (sendCommand(kt, command) != 0) return ReadTransfer::kNotSent;
    if (readLine(kt, reply) != 0 && reply[0] == 0 && tries > 0) {
      --tries;
      pingProgrammer(kt);
      delayUnits(kt, 10);
      continue;
    }
    break;
  }
  // Any echo that is not empty will do; its text is not compared.
  if (reply[0] == 0) {
    engineFailure(kt, "READ", " Cannot execute!\n", "Press any key.");
    return ReadTransfer::kFailed;
  }
  if (sendCommand(kt, "Y") != 0) return ReadTransfer::kNotSent;

  const std::uint32_t unit = static_cast<std::uint32_t>(s.DelayCalibration);
  const int mask = s.BlockMask;
  const long drainLimit = 8L * (mask + 1) + kRxRingSize;
  std::int64_t count = start, blockStartCount = start;
  std::int64_t blockStartAddr = addr;
  std::uint32_t wait = unit * kFirstByteUnits;
  sum = 0;
  std::uint16_t blockSum = 0;
  int allowance = kFirstAllowance;
  // The block under way was asked again: what is left of the block given up may still come
  // after the "n" (a programmer that was stopped sends it when it goes on, before it takes the
  // letter), and then the block asked again follows it at the line's pace.
  bool askedAgain = false;
  ReadTransfer result = ReadTransfer::kComplete;

  // A time-out or a line error: the block again, or "q" when the allowance is used up. A line
  // that has lost its carrier brings nothing more: the read ends at once.
  auto retryOrGiveUp = [&]() -> bool {
    const bool carrier = carrierPresent(kt) != 0;
    if (--allowance == 0 || !carrier || !drainUntilQuiet(kt, unit * kLateUnits, drainLimit)) {
      if (carrier) sendChar(kt, 'q');
      showLinkError(kt);
      result = ReadTransfer::kStopped;
      return false;
    }
    // Counted afresh from the first byte after "n".
    count = blockStartCount;
    addr = blockStartAddr;
    blockSum = 0;
    askedAgain = true;
    wait = unit * std::max(kAfterRetryUnits, kLateUnits);
    // A letter that could not go out has had the link recovered: nothing more of this read
    // can come.
    if (sendChar(kt, 'n') != 0) {
      result = ReadTransfer::kStopped;
      return false;
    }
    return true;
  };

  while (count <= end) {
    enginePass();
    if (!pollForByte(kt, wait)) {
      if (!retryOrGiveUp()) break;
      continue;
    }
    if (!isResident(kt, addr)) {
      s.WindowDirty = 1;
      if (makeResident(kt, static_cast<std::int32_t>(addr)) != 0) return ReadTransfer::kFailed;
    }
    std::uint8_t b = static_cast<std::uint8_t>(rxGet(kt));
    kt.store.window[addr - s.WindowStart] = b;
    blockSum = static_cast<std::uint16_t>(blockSum + b);
    addr = nextLaneAddress(walk, addr);
    wait = unit * std::max(kNextByteUnits, kLateUnits);
    const bool maskEnd = (count & 0xFF & mask) == mask;
    if (!maskEnd && count != end) {
      ++count;
      continue;
    }
    // The end of a block. The programmer sends nothing more before the PC's letter, so a byte
    // already waiting means the count has slipped: the block is asked again, as after a line
    // error. A block asked again must also stay quiet for a while: the rest of the one given up
    // followed by the start of the new one has the block's length and its sum, but not its
    // order.
    const bool lineError = lineErrors(kt) != 0;
    if (lineError) clearLineErrors(kt);
    std::uint32_t quiet = unit * kLateUnits;
    if (lineError || rxCount(kt) != 0 || (askedAgain && pollForByte(kt, quiet))) {
      if (!retryOrGiveUp()) break;
      continue;
    }
    askedAgain = false;
    if (count < end) {
      countMoved(kt.progress, count + 1 - blockStartCount);
      blockStartCount = count + 1;
      blockStartAddr = addr;
      if (sendChar(kt, 'g') != 0) {
        result = ReadTransfer::kStopped;
        break;
      }
      sum = static_cast<std::uint16_t>(sum + blockSum);
      blockSum = 0;
      wait = unit * kAfterBlockUnits;
      allowance = kBlockAllowance;
    }
    if (bar && maskEnd) bar->blockDone(kt, count, mask);
    ++count;
  }
  if (count == std::int64_t{end} + 1) {
    sendChar(kt, 'e');
    countMoved(kt.progress, count - blockStartCount);
    sum = static_cast<std::uint16_t>(sum + blockSum);
  }
  return result;
}

}  // namespace

int blockReadEngine(Kt7& kt, std::int32_t start, std::int32_t end, std::int32_t bufferStart) {
  AppState& s = kt.state;
  const std::int64_t chunk = (std::int64_t{s.DeviceEnd} + 1) / 40;
  BlockBar bar{chunk, chunk, chunk < s.BlockMask};
  int result = 0;
  // The buffer panel and the checksum, then whatever is still arriving is dropped.
  auto finish = [&] {
    showRead(kt, result);
    while (rxCount(kt) != 0) rxGet(kt);
    return result;
  };
  kt.readCheck = {};
  LaneWalk walk;
  if (!beginRead(kt, start, end, bufferStart, walk)) {
    result = -1;
    return finish();
  }
  switch (receiveBlocks(kt, start, end, walk, s.CheckSum, &bar)) {
    case ReadTransfer::kNotSent:
      return -1;
    case ReadTransfer::kFailed:
      result = -1;
      return finish();
    case ReadTransfer::kStopped:
      result = -1;
      break;
    case ReadTransfer::kComplete:
      // A block read again for the check is read the same way, without the bar.
      result =
          checkRead(kt, start, end, bufferStart,
                    [](Kt7& k, std::int32_t from, std::int32_t to, const LaneWalk& w,
                       std::uint16_t& sum) { return receiveBlocks(k, from, to, w, sum, nullptr); });
      break;
  }
  result = afterRead(kt, result);
  return finish();
}

}  // namespace kt7
