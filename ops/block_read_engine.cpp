// The read of a programmer in block mode: blocks that end where the ROM address meets BlockMask,
// each acknowledged with "g" or asked again with "n" after a line error or a time-out, within an
// allowance of errors; "e" ends the read and "q" gives it up.

#include <algorithm>
#include <vector>

#include "buffer/buffer_store.h"
#include "core/kt7.h"
#include "core/protocol_words.h"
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
      const std::int64_t target = barCellsAt(count + 1, std::int64_t{kt.device.DeviceEnd} + 1);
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

// The read command until it is echoed (three tries more while nothing at all comes back), then
// the go-ahead. Any echo that is not empty will do; its text is not compared.
ReadTransfer requestBlocks(Kt7& kt, const char* command) {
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
  if (reply[0] == 0) {
    engineFailure(kt, "READ", " Cannot execute!\n", "Press any key.");
    return ReadTransfer::kFailed;
  }
  if (sendCommand(kt, protocol::kGoAhead) != 0) return ReadTransfer::kNotSent;
  return ReadTransfer::kComplete;
}

// The blocks of start..end from the programmer into the buffer along `walk`, once the read has
// been asked for; `sum` becomes the sum of the blocks accepted. `bar` is drawn on when given.
class BlockReception {
 public:
  BlockReception(Kt7& kt, std::int32_t start, std::int32_t end, const LaneWalk& walk,
                 std::uint16_t& sum, BlockBar* bar)
      : kt_(kt),
        walk_(walk),
        end_(end),
        bar_(bar),
        sum_(sum),
        unit_(static_cast<std::uint32_t>(kt.link.DelayCalibration)),
        mask_(kt.link.BlockMask),
        drainLimit_(8L * (mask_ + 1) + kRxRingSize),
        count_(start),
        blockStartCount_(start),
        addr_(walk.first),
        blockStartAddr_(walk.first),
        wait_(unit_ * kFirstByteUnits) {
    sum_ = 0;
  }

  ReadTransfer receive() {
    while (count_ <= end_) {
      enginePass();
      if (!pollForByte(kt_, wait_)) {
        // Nothing at all after a "g": the programmer may never have seen it, and then the "n"
        // brings the block before again.
        if (count_ == blockStartCount_ && acknowledged_) goAheadMaybeLost_ = true;
        if (!retryOrGiveUp()) break;
        continue;
      }
      if (!storeByte()) return ReadTransfer::kFailed;
      const bool maskEnd = (count_ & 0xFF & mask_) == mask_;
      if (!maskEnd && count_ != end_) {
        ++count_;
        continue;
      }
      if (!blockCameWhole()) {
        if (!retryOrGiveUp()) break;
        continue;
      }
      noteRepeatedBlock();
      if (count_ < end_ && !acknowledgeBlock()) break;
      if (bar_ && maskEnd) bar_->blockDone(kt_, count_, mask_);
      ++count_;
    }
    if (count_ == std::int64_t{end_} + 1) endRead();
    return result_;
  }

 private:
  // The next byte into the window; false after a window fault (its box was shown).
  bool storeByte() {
    if (!isResident(kt_, addr_) && makeResident(kt_, static_cast<std::int32_t>(addr_)) != 0)
      return false;
    std::uint8_t b = static_cast<std::uint8_t>(rxGet(kt_));
    *windowForWrite(kt_, addr_) = b;
    block_.push_back(b);
    blockSum_ = static_cast<std::uint16_t>(blockSum_ + b);
    addr_ = nextLaneAddress(walk_, addr_);
    wait_ = unit_ * std::max(kNextByteUnits, kLateUnits);
    return true;
  }

  // At the end of a block. The programmer sends nothing more before the PC's letter, so a byte
  // already waiting means the count has slipped: the block is asked again, as after a line
  // error. A block asked again must also stay quiet for a while: the rest of the one given up
  // followed by the start of the new one has the block's length and its sum, but not its order.
  bool blockCameWhole() {
    const bool lineError = lineErrors(kt_) != 0;
    if (lineError) clearLineErrors(kt_);
    if (lineError) kt_.readCheck.lineTrouble = true;
    std::uint32_t quiet = unit_ * kLateUnits;
    if (lineError || rxCount(kt_) != 0 || (askedAgain_ && pollForByte(kt_, quiet))) return false;
    askedAgain_ = false;
    return true;
  }

  // "g" for a whole block before the last: its bytes counted and summed, the next one begun.
  // False when the letter could not go out (the link has been recovered).
  bool acknowledgeBlock() {
    countMoved(kt_.progress, count_ + 1 - blockStartCount_);
    blockStartCount_ = count_ + 1;
    blockStartAddr_ = addr_;
    if (sendChar(kt_, protocol::kNextBlock) != 0) {
      result_ = ReadTransfer::kStopped;
      return false;
    }
    acknowledged_ = true;
    goAheadMaybeLost_ = false;
    previous_.swap(block_);
    block_.clear();
    sum_ = static_cast<std::uint16_t>(sum_ + blockSum_);
    blockSum_ = 0;
    wait_ = unit_ * kAfterBlockUnits;
    allowance_ = kBlockAllowance;
    return true;
  }

  // A time-out or a line error: the block again, or "q" when the allowance is used up. A line
  // that has lost its carrier brings nothing more: the read ends at once. False when the read
  // has stopped.
  bool retryOrGiveUp() {
    kt_.readCheck.lineTrouble = true;
    const bool carrier = carrierPresent(kt_) != 0;
    // The rest of a block that was given up must not be counted as the block asked again.
    if (--allowance_ == 0 || !carrier || !drainUntilQuiet(kt_, unit_ * kLateUnits, drainLimit_)) {
      if (carrier) sendChar(kt_, protocol::kGiveUp);
      showLinkError(kt_);
      result_ = ReadTransfer::kStopped;
      return false;
    }
    // Counted afresh from the first byte after "n".
    block_.clear();
    count_ = blockStartCount_;
    addr_ = blockStartAddr_;
    blockSum_ = 0;
    askedAgain_ = true;
    wait_ = unit_ * std::max(kAfterRetryUnits, kLateUnits);
    // A letter that could not go out has had the link recovered: nothing more of this read
    // can come.
    if (sendChar(kt_, protocol::kBlockAgain) != 0) {
      result_ = ReadTransfer::kStopped;
      return false;
    }
    return true;
  }

  // A block that came after a "g" the programmer may have missed, and that holds the bytes of
  // the block before it, may be that block again: the check (where there is one) finds out,
  // and a read without one says so.
  void noteRepeatedBlock() {
    if (!goAheadMaybeLost_ || block_ != previous_) return;
    ReadCheck& check = kt_.readCheck;
    if (check.possiblyRepeated++ == 0) check.firstRepeatedAt = blockStartCount_;
  }

  // "e" after the last byte: the last block counted and summed.
  void endRead() {
    sendChar(kt_, protocol::kEndBlocks);
    countMoved(kt_.progress, count_ - blockStartCount_);
    sum_ = static_cast<std::uint16_t>(sum_ + blockSum_);
  }

  Kt7& kt_;
  const LaneWalk& walk_;
  const std::int32_t end_;
  BlockBar* const bar_;
  std::uint16_t& sum_;
  const std::uint32_t unit_;
  const int mask_;
  const long drainLimit_;
  std::int64_t count_, blockStartCount_;
  std::int64_t addr_, blockStartAddr_;
  std::uint32_t wait_;
  std::uint16_t blockSum_ = 0;
  int allowance_ = kFirstAllowance;
  // The block under way was asked again: what is left of the block given up may still come
  // after the "n" (a programmer that was stopped sends it when it goes on, before it takes the
  // letter), and then the block asked again follows it at the line's pace.
  bool askedAgain_ = false;
  // The bytes of the block under way and of the one acknowledged before it; a "g" has gone out
  // in this read; nothing came after the last one.
  std::vector<std::uint8_t> block_, previous_;
  bool acknowledged_ = false;
  bool goAheadMaybeLost_ = false;
  ReadTransfer result_ = ReadTransfer::kComplete;
};

// The read of start..end in blocks, asked for and received. kNotSent: a command did not go out
// (the link recovery has run).
ReadTransfer receiveBlocks(Kt7& kt, std::int32_t start, std::int32_t end, const LaneWalk& walk,
                           std::uint16_t& sum, BlockBar* bar) {
  const RangeCommand cmd = rangeCommand(protocol::kRead, start, end);
  const ReadTransfer asked = requestBlocks(kt, cmd.text);
  if (asked != ReadTransfer::kComplete) return asked;
  return BlockReception(kt, start, end, walk, sum, bar).receive();
}

}  // namespace

int blockReadEngine(Kt7& kt, std::int32_t start, std::int32_t end, std::int32_t bufferStart) {
  const LinkState& s = kt.link;
  const std::int64_t chunk = bytesPerBarCell(std::int64_t{kt.device.DeviceEnd} + 1);
  BlockBar bar{chunk, chunk, chunk < s.BlockMask};
  // A block read again for the check is read the same way, without the bar. Whatever is still
  // arriving once the buffer panel and the checksum are shown is dropped.
  return runRead(kt, start, end, bufferStart, bar, &receiveBlocks, [](Kt7& k) { drainRing(k); });
}

}  // namespace kt7
