#include "ops/read_check.h"

#include <algorithm>
#include <cstdio>
#include <optional>
#include <vector>

#include "buffer/buffer_store.h"
#include "core/kt7.h"
#include "core/protocol_words.h"
#include "link/command_link.h"
#include "link/serial_port.h"
#include "ops/block_sums.h"
#include "ops/engine_waits.h"
#include "ops/read_repeat_summary.h"

namespace kt7 {
namespace {

// A block is read this many times more before the read gives up on it.
constexpr int kRereads = 3;
// The readings of one block, the first included, before the read gives up on two of them
// agreeing on every byte.
constexpr std::size_t kConfirmReadings = 6;
constexpr int kFirstSumFirmware = 40;
// The line is quiet after a read once nothing has come for this many delay units of about 1.1
// ms (many character times at any speed, and more than a USB adapter's latency); more than
// kDrainLimit bytes after the data is a programmer that does not stop.
constexpr std::uint32_t kQuietUnits = 20;
constexpr long kDrainLimit = 8L * 256 + kRxRingSize;

constexpr const char* kRefusedNote =
    "kt7: the read was not checked: the programmer refused its block sums\n";

// The block's bytes as the buffer holds them, in the order of the walk. A window fault (its box
// shown) leaves what could be had: the readings then disagree, and the check fails.
std::vector<std::uint8_t> blockBytes(Kt7& kt, const SumBlock& block) {
  const LaneWalk walk = laneWalk(kt.device, block.start, block.end, block.bufferStart);
  std::vector<std::uint8_t> bytes;
  bytes.reserve(static_cast<std::size_t>(block.end - block.start + 1));
  for (std::int64_t addr = walk.first; addr <= walk.last; addr = nextLaneAddress(walk, addr)) {
    if (!isResident(kt, addr) && makeResident(kt, static_cast<std::int32_t>(addr)) != 0) break;
    bytes.push_back(*windowAt(kt.store, addr));
  }
  return bytes;
}

std::uint16_t sumOf(const std::vector<std::uint8_t>& bytes) {
  std::uint32_t total = 0;
  for (std::uint8_t b : bytes) total += b;
  return static_cast<std::uint16_t>(total);
}

// Whatever a read left on the line, dropped; false (the failure shown) for a programmer that
// does not stop. `left` becomes how many bytes there were.
bool dropWhatTheReadLeft(Kt7& kt, long& left) {
  const std::uint32_t quiet = static_cast<std::uint32_t>(kt.link.DelayCalibration) * kQuietUnits;
  if (drainUntilQuiet(kt, quiet, kDrainLimit, &left)) return true;
  showLinkError(kt);
  return false;
}

// The block read again into the buffer, CheckSum moved from the bytes it held to the new ones.
// What the reading left on the line is no answer to the next sum or read; a reading it came
// after may have slipped, and is compared with the others as any reading is.
bool readBlockAgain(Kt7& kt, const SumBlock& block, std::uint16_t before,
                    const ReadAgain& readAgain) {
  std::uint16_t after = 0;
  ++kt.readCheck.rereads;
  const LaneWalk walk = laneWalk(kt.device, block.start, block.end, block.bufferStart);
  if (readAgain(kt, static_cast<std::int32_t>(block.start), static_cast<std::int32_t>(block.end),
                walk, after) != ReadTransfer::kComplete)
    return false;
  kt.link.CheckSum = static_cast<std::uint16_t>(kt.link.CheckSum - before + after);
  long left = 0;
  return dropWhatTheReadLeft(kt, left);
}

// The blocks of start..end, one after the other.
template <class Visit>
bool forEachBlock(const Kt7& kt, std::int32_t start, std::int32_t end, std::int32_t bufferStart,
                  Visit visit) {
  const std::int64_t blockLen = sumBlockLength(kt.device);
  SumBlock block = firstSumBlock(kt.device, start, end, bufferStart);
  while (block.start <= end) {
    if (!visit(block)) return false;
    const LaneWalk walk = laneWalk(kt.device, block.start, block.end, block.bufferStart);
    block.bufferStart =
        nextLaneAddress(walk, walk.last) - (kt.device.WordDevice + 1) * kt.device.RomNumber;
    block.start = block.end + 1;
    block.end = std::min<std::int64_t>(block.end + blockLen, end);
  }
  return true;
}

// The readings of one block, byte by byte: a byte stands once two readings agree on it (the
// same error twice at the same place is far less likely than any other escape of the check).
class Votes {
 public:
  explicit Votes(std::vector<std::uint8_t> first)
      : agreed_(first.size()), known_(first.size(), false), open_(first.size()) {
    readings_.push_back(std::move(first));
  }
  void add(std::vector<std::uint8_t> reading) {
    // A reading cut short by a window fault leaves its missing bytes open.
    for (std::size_t i = 0; i < std::min(reading.size(), known_.size()); ++i) {
      if (known_[i]) continue;
      for (const std::vector<std::uint8_t>& earlier : readings_) {
        if (i >= earlier.size() || earlier[i] != reading[i]) continue;
        agreed_[i] = reading[i];
        known_[i] = true;
        --open_;
        break;
      }
    }
    readings_.push_back(std::move(reading));
  }
  bool complete() const { return open_ == 0; }
  std::size_t readings() const { return readings_.size(); }
  const std::vector<std::uint8_t>& agreed() const { return agreed_; }
  const std::vector<std::uint8_t>& first() const { return readings_.front(); }
  const std::vector<std::uint8_t>& last() const { return readings_.back(); }

 private:
  std::vector<std::vector<std::uint8_t>> readings_;
  std::vector<std::uint8_t> agreed_;
  std::vector<bool> known_;
  std::size_t open_;
};

// The bytes into the block's place in the buffer; false after a window fault (its box shown).
bool storeBlockBytes(Kt7& kt, const SumBlock& block, const std::vector<std::uint8_t>& bytes) {
  const LaneWalk walk = laneWalk(kt.device, block.start, block.end, block.bufferStart);
  std::size_t i = 0;
  for (std::int64_t addr = walk.first; addr <= walk.last; addr = nextLaneAddress(walk, addr)) {
    if (!isResident(kt, addr) && makeResident(kt, static_cast<std::int32_t>(addr)) != 0)
      return false;
    *windowForWrite(kt, addr) = bytes[i++];
  }
  return true;
}

// The first pass: each block's sum against the programmer's, a block that differs read again.
// 1 when the programmer refused the sums at the first block, 0 when every block matched, -1
// after a failure was shown.
int sumPass(Kt7& kt, std::int32_t start, std::int32_t end, std::int32_t bufferStart,
            const ReadAgain& readAgain) {
  ReadCheck& check = kt.readCheck;
  bool first = true;
  int result = 0;
  forEachBlock(kt, start, end, bufferStart, [&](SumBlock& block) {
    ++check.blocks;
    std::optional<Votes> votes;
    // The sum of the bytes the buffer holds for the block once it has been read again: the last
    // reading's, or the agreed bytes' once they went in.
    std::uint16_t held = 0;
    // The programmer's own sums of a block that keeps differing: when they differ among
    // themselves, it is the chip that reads differently each time, not the line.
    std::uint16_t firstRemote = 0;
    bool remoteVaried = false;
    for (int tries = 0;; ++tries) {
      // A block with more after it leaves the sequence open; only "x" leaves it.
      const bool more = block.end < end;
      const BlockSumOutcome outcome = sumBlock(kt, block, more, "READ", first);
      first = false;
      switch (outcome) {
        case BlockSumOutcome::kMatched:
          return true;
        case BlockSumOutcome::kRefused:
          result = 1;
          return false;
        case BlockSumOutcome::kDiffers:
          if (tries == 0)
            firstRemote = block.remoteSum;
          else if (block.remoteSum != firstRemote)
            remoteVaried = true;
          break;
        case BlockSumOutcome::kFailed:
        case BlockSumOutcome::kLinkLost:
          result = -1;
          return false;
      }
      if (more && sendCommand(kt, protocol::kEndSums) != 0) {
        result = -1;
        return false;
      }
      if (tries == kRereads) {
        // The chip does not read the same twice, or the line spoils every reading.
        if (remoteVaried) printUnstableHint(kt, block.start, block.end);
        showLinkError(kt);
        result = -1;
        return false;
      }
      if (!votes) {
        votes.emplace(blockBytes(kt, block));
        held = sumOf(votes->last());
      }
      if (!readBlockAgain(kt, block, held, readAgain)) {
        result = -1;
        return false;
      }
      votes->add(blockBytes(kt, block));
      held = sumOf(votes->last());
      // On a long block no reading may come through whole, but together they may: the bytes
      // they agree on go in when their sum is the programmer's (and are summed again).
      if (votes->complete() && votes->agreed() != votes->last() &&
          sumOf(votes->agreed()) == block.remoteSum) {
        if (!storeBlockBytes(kt, block, votes->agreed())) {
          result = -1;
          return false;
        }
        kt.link.CheckSum =
            static_cast<std::uint16_t>(kt.link.CheckSum - held + sumOf(votes->agreed()));
        held = sumOf(votes->agreed());
      }
    }
  });
  return result;
}

// Once the line has shown an error, a block whose sum matched may still hold two errors that
// cancel in the sum. Each block is read again and compared byte for byte: a byte stands once two
// readings agree on it (the same error twice at the same place is far less likely than a
// cancelling pair), and a block that changed is summed once more.
int confirmPass(Kt7& kt, std::int32_t start, std::int32_t end, std::int32_t bufferStart,
                const ReadAgain& readAgain) {
  int result = 0;
  forEachBlock(kt, start, end, bufferStart, [&](SumBlock& block) {
    Votes votes(blockBytes(kt, block));
    while (!votes.complete()) {
      if (votes.readings() == kConfirmReadings) {
        showLinkError(kt);
        result = -1;
        return false;
      }
      if (!readBlockAgain(kt, block, sumOf(votes.last()), readAgain)) {
        result = -1;
        return false;
      }
      votes.add(blockBytes(kt, block));
    }
    const std::vector<std::uint8_t>& agreed = votes.agreed();
    if (agreed != votes.last()) {
      if (!storeBlockBytes(kt, block, agreed)) {
        result = -1;
        return false;
      }
      kt.link.CheckSum =
          static_cast<std::uint16_t>(kt.link.CheckSum - sumOf(votes.last()) + sumOf(agreed));
    }
    if (agreed == votes.first()) return true;
    switch (sumBlock(kt, block, false, "READ")) {
      case BlockSumOutcome::kMatched:
        return true;
      case BlockSumOutcome::kDiffers:
        // The readings agree and the programmer's sum does not: the chip does not read the same.
        showLinkError(kt);
        break;
      default:
        break;
    }
    result = -1;
    return false;
  });
  return result;
}

}  // namespace

int checkRead(Kt7& kt, std::int32_t start, std::int32_t end, std::int32_t bufferStart,
              const ReadAgain& readAgain) {
  ReadCheck& check = kt.readCheck;
  const ReadCheck transfer = check;
  check = {};
  check.lineTrouble = transfer.lineTrouble;
  if (!kt.options.readCheck || kt.link.FirmwareVersion < kFirstSumFirmware) {
    check.outcome = kt.options.readCheck ? ReadCheckOutcome::kUnavailable : ReadCheckOutcome::kOff;
    // Without a check, a block that may be the one before it again stays as it came: said.
    check.possiblyRepeated = transfer.possiblyRepeated;
    check.firstRepeatedAt = transfer.firstRepeatedAt;
    if (check.possiblyRepeated > 0) {
      char note[160];
      std::snprintf(note, sizeof note,
                    "kt7: the block at %06lX may be the one before it again (the programmer may "
                    "not have seen \"g\"); %d such block(s) in this unchecked read\n",
                    check.firstRepeatedAt, check.possiblyRepeated);
      kt.pc.err << note;
    }
    return 0;
  }
  check.outcome = ReadCheckOutcome::kFailed;
  // Whatever the read left on the line is no answer to a sum; a programmer that never stops
  // sending fails the read. A byte after the last one may also be the sign of a count that
  // slipped: a byte too many in the stream (or in a block whose end came before it) shifts
  // every byte after it by one, and the sums of the blocks it spans can still agree (the byte
  // in front the same as the one pushed out at the end). Only reading each block again and
  // comparing it byte for byte finds that out.
  long left = 0;
  if (!dropWhatTheReadLeft(kt, left)) return -1;
  if (left != 0) check.lineTrouble = true;
  switch (sumPass(kt, start, end, bufferStart, readAgain)) {
    case 1:
      // A programmer that refuses the sums leaves a complete read standing, unchecked.
      check.outcome = ReadCheckOutcome::kRefused;
      kt.pc.err << kRefusedNote;
      return 0;
    case -1:
      return -1;
    default:
      break;
  }
  if (check.lineTrouble || check.rereads > 0) {
    check.confirmed = true;
    if (confirmPass(kt, start, end, bufferStart, readAgain) != 0) return -1;
  }
  check.outcome = ReadCheckOutcome::kMatched;
  return 0;
}

}  // namespace kt7
