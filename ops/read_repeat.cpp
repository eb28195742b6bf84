#include "ops/read_repeat.h"

#include <algorithm>
#include <bit>
#include <cstdio>
#include <span>
#include <vector>

#include "buffer/buffer_store.h"
#include "core/kt7.h"
#include "link/serial_port.h"
#include "ops/bit_vote.h"
#include "ops/block_sums.h"
#include "ops/operation_screen.h"
#include "ops/read_repeat_summary.h"

namespace kt7 {
namespace {

constexpr int kFirstSumFirmware = 40;
// The most bytes one reading over the line brings: adjacent pieces are read together, and the
// readings of a run are kept in memory until they are voted on.
constexpr std::int64_t kRunBytes = 16384;
// A sum costs the line about as long as this many bytes of a read (its command and its answer).
constexpr std::int64_t kSumLineBytes = 22;

struct Range {
  std::int64_t start, end;
  std::int64_t size() const { return end - start + 1; }
};

// A piece (or the part of one inside a block) to read again, with the programmer's sums of it
// that the narrowing asked.
struct Piece {
  Range range;
  std::vector<std::uint16_t> sums;
};

enum class Asked { kSame, kDiffers, kFailed };

class RepeatedRead {
 public:
  RepeatedRead(Kt7& kt, std::int64_t start, std::int64_t end, std::int64_t bufferStart,
               const ReadAgain& again, ReadStability& found)
      : kt_(kt),
        s_(kt.device),
        start_(start),
        end_(end),
        bufferStart_(bufferStart),
        again_(again),
        found_(found),
        repeat_(found.repeat) {}

  // False after a failure of the line or the store (shown where it happened).
  bool findPieces();
  bool readPieces();
  // The first unsettled byte, or nullptr.
  const UnstableByte* firstUnsettled() const;

 private:
  std::int64_t bufferStartOf(std::int64_t address) const {
    return bufferStart_ + (address - start_) * s_.BusSize / (s_.WordDevice + 1);
  }
  std::int64_t pieceOf(std::int64_t address) const {
    return (address - start_) / kRepeatPieceBytes;
  }
  Asked ask(const Range& r, std::vector<std::uint16_t>& sums);
  Asked askUntilDiffers(const Range& r, int times, std::vector<std::uint16_t>& sums);
  bool narrow(const Range& r, std::vector<std::uint16_t> sums);
  void addPiecesOf(const Range& r);
  bool readRun(const Range& run, std::span<const Piece> pieces);
  // When the programmer's `sums` of `r` disagree with the sum of its voted bytes: marks the
  // unstable bytes of `r`, or notes `r` as quiet when it holds none.
  void markSumsVaried(const Range& r, const std::vector<std::uint16_t>& sums,
                      std::uint16_t votedSum, std::size_t firstUnstable);

  Kt7& kt_;
  const DeviceState& s_;
  std::int64_t start_, end_, bufferStart_;
  const ReadAgain& again_;
  ReadStability& found_;
  int repeat_;
  std::vector<Piece> pieces_;
  // Ranges read again whole, with the sums that sent them there: their pieces have no sums of
  // their own.
  std::vector<Piece> wholeRanges_;
};

Asked RepeatedRead::ask(const Range& r, std::vector<std::uint16_t>& sums) {
  SumBlock block{r.start, r.end, bufferStartOf(r.start)};
  // Each sum stands alone ("c" never opens a sequence), so a read can follow at any time.
  const BlockSumOutcome outcome = sumBlock(kt_, block, false, "READ");
  ++found_.sumsAsked;
  switch (outcome) {
    case BlockSumOutcome::kMatched:
      sums.push_back(block.remoteSum);
      return Asked::kSame;
    case BlockSumOutcome::kDiffers:
      sums.push_back(block.remoteSum);
      return Asked::kDiffers;
    case BlockSumOutcome::kRefused:
    case BlockSumOutcome::kFailed:
    case BlockSumOutcome::kLinkLost:
      break;
  }
  return Asked::kFailed;
}

Asked RepeatedRead::askUntilDiffers(const Range& r, int times, std::vector<std::uint16_t>& sums) {
  for (int i = 0; i < times; ++i) {
    const Asked asked = ask(r, sums);
    if (asked != Asked::kSame) return asked;
  }
  return Asked::kSame;
}

void RepeatedRead::addPiecesOf(const Range& r) {
  for (std::int64_t a = r.start; a <= r.end;) {
    const std::int64_t pieceEnd =
        std::min(start_ + (pieceOf(a) + 1) * kRepeatPieceBytes - 1, r.end);
    pieces_.push_back({{a, pieceEnd}, {}});
    a = pieceEnd + 1;
  }
}

bool RepeatedRead::narrow(const Range& r, std::vector<std::uint16_t> sums) {
  if (pieceOf(r.start) == pieceOf(r.end)) {
    pieces_.push_back({r, std::move(sums)});
    return true;
  }
  // Halves that meet at a piece boundary near the middle.
  std::int64_t cut = pieceOf(r.start + r.size() / 2 + kRepeatPieceBytes / 2);
  cut = std::clamp(cut, pieceOf(r.start) + 1, pieceOf(r.end));
  const std::int64_t middle = start_ + cut * kRepeatPieceBytes;
  const Range halves[2] = {{r.start, middle - 1}, {middle, r.end}};
  std::vector<std::uint16_t> halfSums[2];
  Asked asked[2];
  for (int h = 0; h < 2; ++h) {
    asked[h] = askUntilDiffers(halves[h], repeat_, halfSums[h]);
    if (asked[h] == Asked::kFailed) return false;
  }
  // A weak cell that read true in every sum of its half: more sums of both, a round at a time,
  // until one of them shows it, for as long as they cost less than reading the range again.
  const std::int64_t rounds =
      std::max<std::int64_t>(2 * repeat_, r.size() * (repeat_ + 1) / (2 * kSumLineBytes));
  for (std::int64_t round = 0;
       round < rounds && asked[0] == Asked::kSame && asked[1] == Asked::kSame; ++round)
    for (int h = 0; h < 2 && asked[0] == Asked::kSame && asked[1] == Asked::kSame; ++h) {
      asked[h] = ask(halves[h], halfSums[h]);
      if (asked[h] == Asked::kFailed) return false;
    }
  if (asked[0] == Asked::kSame && asked[1] == Asked::kSame) {
    // The sums no longer say where: the whole range is read again.
    ++found_.wholeRanges;
    wholeRanges_.push_back({r, std::move(sums)});
    addPiecesOf(r);
    return true;
  }
  for (int h = 0; h < 2; ++h)
    if (asked[h] == Asked::kDiffers && !narrow(halves[h], std::move(halfSums[h]))) return false;
  return true;
}

bool RepeatedRead::findPieces() {
  if (!found_.sums) {
    addPiecesOf({start_, end_});
    return true;
  }
  const std::int64_t blockLen = std::max<std::int64_t>(sumBlockLength(s_), 2);
  for (std::int64_t a = start_; a <= end_; a += blockLen) {
    const Range block{a, std::min(a + blockLen - 1, end_)};
    ++kt_.readCheck.blocks;
    std::vector<std::uint16_t> sums;
    bool differs = false;
    for (int i = 0; i < repeat_; ++i) {
      const Asked asked = ask(block, sums);
      if (asked == Asked::kFailed) return false;
      differs = differs || asked == Asked::kDiffers;
    }
    if (differs && !narrow(block, std::move(sums))) return false;
  }
  return true;
}

// The bytes of `walk` from the buffer into `out`; false after a window fault.
bool copyOut(Kt7& kt, const LaneWalk& walk, std::uint8_t* out) {
  for (std::int64_t addr = walk.first; addr <= walk.last; addr = nextLaneAddress(walk, addr)) {
    if (!isResident(kt, addr) && makeResident(kt, static_cast<std::int32_t>(addr)) != 0)
      return false;
    *out++ = *windowAt(kt.store, addr);
  }
  return true;
}

bool RepeatedRead::readRun(const Range& run, std::span<const Piece> pieces) {
  const std::int64_t len = run.size();
  const LaneWalk walk = laneWalk(s_, run.start, run.end, bufferStartOf(run.start));
  const int most = maxReadings(repeat_);
  std::vector<std::uint8_t> readings(static_cast<std::size_t>(len * most));
  // ones[i * 8 + bit]: the readings of byte i with that bit set.
  std::vector<std::uint8_t> ones(static_cast<std::size_t>(len * 8));
  int n = 0;
  auto take = [&] {
    std::uint8_t* reading = readings.data() + n * len;
    if (!copyOut(kt_, walk, reading)) return false;
    for (std::int64_t i = 0; i < len; ++i)
      for (int bit = 0; bit < 8; ++bit) ones[i * 8 + bit] += (reading[i] >> bit) & 1;
    ++n;
    return true;
  };
  auto allSettled = [&] {
    for (std::size_t k = 0; k < ones.size(); ++k)
      if (!settledBit(ones[k], n - ones[k], repeat_)) return false;
    return true;
  };
  // The read's own bytes are the first reading.
  if (!take()) return false;
  while (n < most && (n < repeat_ || !allSettled())) {
    std::uint16_t sum = 0;
    if (again_(kt_, static_cast<std::int32_t>(run.start), static_cast<std::int32_t>(run.end), walk,
               sum) != ReadTransfer::kComplete)
      return false;
    ++found_.readings;
    found_.bytesRead += len;
    if (!take()) return false;
  }
  found_.piecesRead += static_cast<std::int64_t>(pieces.size());
  // The vote, into the buffer; CheckSum follows the bytes it holds.
  std::vector<std::uint8_t> voted(static_cast<std::size_t>(len));
  std::vector<std::uint8_t> column(static_cast<std::size_t>(n));
  const std::uint8_t* last = readings.data() + (n - 1) * len;
  std::int64_t addr = walk.first;
  std::uint16_t checkSum = kt_.link.CheckSum;
  const std::size_t firstUnstable = found_.unstable.size();
  for (std::int64_t i = 0; i < len; ++i, addr = nextLaneAddress(walk, addr)) {
    for (int r = 0; r < n; ++r) column[r] = readings[r * len + i];
    const ByteVote vote = voteByte(column, repeat_);
    voted[i] = vote.value;
    checkSum = static_cast<std::uint16_t>(checkSum - readings[i] + vote.value);
    if (vote.value != last[i] &&
        writeBlock(kt_, static_cast<std::int32_t>(addr), &voted[i], 1) != 0)
      return false;
    if (vote.unstable == 0 && vote.unsettled == 0) continue;
    UnstableByte u;
    u.deviceAddress = run.start + i;
    u.bufferAddress = addr;
    if (vote.unsettled == 0) u.chosen = vote.value;
    u.readings = column;
    u.unstableBits = vote.unstable;
    u.unsettledBits = vote.unsettled;
    found_.unstableBitCount += std::popcount(vote.unstable);
    found_.unstable.push_back(std::move(u));
  }
  kt_.link.CheckSum = checkSum;
  for (const Piece& p : pieces) {
    if (p.sums.empty()) continue;
    std::uint16_t sum = 0;
    for (std::int64_t a = p.range.start; a <= p.range.end; ++a) sum += voted[a - run.start];
    markSumsVaried(p.range, p.sums, sum, firstUnstable);
  }
  return true;
}

void RepeatedRead::markSumsVaried(const Range& r, const std::vector<std::uint16_t>& sums,
                                  std::uint16_t votedSum, std::size_t firstUnstable) {
  // Whether the programmer's own sums there disagreed with the voted bytes: the chip itself,
  // not the line.
  if (std::none_of(sums.begin(), sums.end(), [votedSum](std::uint16_t v) { return v != votedSum; }))
    return;
  bool any = false;
  for (std::size_t k = firstUnstable; k < found_.unstable.size(); ++k) {
    UnstableByte& u = found_.unstable[k];
    if (u.deviceAddress >= r.start && u.deviceAddress <= r.end) any = u.sumsVaried = true;
  }
  if (!any) found_.quiet.push_back({r.start, r.end});
}

bool RepeatedRead::readPieces() {
  for (std::size_t i = 0; i < pieces_.size();) {
    Range run = pieces_[i].range;
    std::size_t j = i + 1;
    while (j < pieces_.size() && pieces_[j].range.start == run.end + 1 &&
           pieces_[j].range.end - run.start + 1 <= kRunBytes)
      run.end = pieces_[j++].range.end;
    if (!readRun(run, std::span<const Piece>(pieces_.data() + i, j - i))) return false;
    i = j;
  }
  for (const Piece& whole : wholeRanges_) {
    // The voted bytes are in the buffer now.
    std::uint16_t sum = 0;
    if (!bufferSum(kt_, {whole.range.start, whole.range.end, bufferStartOf(whole.range.start)},
                   sum))
      return false;
    markSumsVaried(whole.range, whole.sums, sum, 0);
  }
  return true;
}

const UnstableByte* RepeatedRead::firstUnsettled() const {
  for (const UnstableByte& u : found_.unstable)
    if (u.unsettledBits != 0) return &u;
  return nullptr;
}

}  // namespace

int repeatRead(Kt7& kt, std::int32_t start, std::int32_t end, std::int32_t bufferStart,
               const ReadAgain& readAgain) {
  ReadCheck& check = kt.readCheck;
  check = {};
  check.outcome = ReadCheckOutcome::kFailed;
  ReadStability& found = check.stability.emplace();
  found.repeat = kt.options.readRepeat;
  found.pieceBytes = static_cast<int>(kRepeatPieceBytes);
  found.sums = kt.link.FirmwareVersion >= kFirstSumFirmware;
  drainRing(kt);
  RepeatedRead repeated(kt, start, end, bufferStart, readAgain, found);
  const bool complete = repeated.findPieces() && repeated.readPieces();
  check.rereads = static_cast<int>(found.readings);
  const UnstableByte* unsettled = complete ? repeated.firstUnsettled() : nullptr;
  found.settled = complete && unsettled == nullptr;
  printRepeatSummary(kt, start, end, found, complete);
  if (!complete) return -1;
  if (unsettled != nullptr) {
    char line[40];
    std::snprintf(line, sizeof line, "NG : %06X\n",
                  static_cast<unsigned>(unsettled->deviceAddress));
    return engineFailure(kt, "READ", line, "Press any key.");
  }
  check.outcome = found.sums ? ReadCheckOutcome::kMatched : ReadCheckOutcome::kUnavailable;
  return 0;
}

}  // namespace kt7
