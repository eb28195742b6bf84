#include "files/record_reader.h"

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "buffer/buffer_store.h"
#include "buffer/fd_io.h"
#include "core/buffer_context.h"

namespace kt7 {
namespace {

// Past this position the rest of the block is carried into the next one before a record is
// looked for: the 522 characters kept in hand hold the longest record with its mark.
constexpr int kRefillPoint = kFileWorkAreaSize - 522;
// A record mark, or a comment line's line feed, further than this from where the search began
// makes the record bad.
constexpr int kSearchLimit = 100;
// Data records end at or below the buffer's last address.
constexpr std::int64_t kBufferLimit = 0x1000000;

using End = RecordReport::End;

}  // namespace

RecordReader::RecordReader(BufferContext& kt, int fd, char mark, RecordParser parser,
                           const RecordRules& rules, RecordReport& report)
    : kt_(kt),
      fd_(fd),
      mark_(mark),
      parser_(parser),
      rules_(rules),
      report_(report),
      block_(kt.store.workArea.get()) {
  report_ = RecordReport{};
}

void RecordReader::markLine(int at) {
  lineFeeds_ += static_cast<int>(std::count(block_ + counted_, block_ + at, '\n'));
  counted_ = at;
  report_.line = lineFeeds_ + 1;
}

// The unparsed rest of the block moves to its front and the file's next text fills it up; the
// block then reads as if the file had been read afresh from that rest on. False when nothing is
// in hand afterwards (the end of the text) or the read failed.
bool RecordReader::refill() {
  markLine(position_);
  counted_ = 0;
  int kept = filled_ - position_;
  std::memmove(block_, block_ + position_, static_cast<std::size_t>(kept));
  bool failed = false;
  std::size_t n =
      readUpTo(fd_, block_ + kept, static_cast<std::size_t>(kFileWorkAreaSize - kept), failed);
  if (failed) {
    report_.end = End::kReadError;
    report_.readError = errno;
    return false;
  }
  filled_ = kept + static_cast<int>(n);
  position_ = 0;
  endOfFile_ = filled_ < kFileWorkAreaSize;
  if (filled_ == 0) report_.end = End::kTextEnded;
  return filled_ > 0;
}

RecordReader::Next RecordReader::next(ParsedRecord& record) {
  if (!started_) {
    started_ = true;
    if (!refill()) return Next::kEnd;
  }
  if (position_ > kRefillPoint && !endOfFile_ && !refill()) return Next::kEnd;
  for (;;) {
    // The search stops at the limit or, before it, where the text in hand ends.
    const int limit = std::min(filled_, position_ + kSearchLimit);
    const bool limitInHand = limit == position_ + kSearchLimit;
    int i = position_;
    bool insideRecord = false;
    while (i < limit && block_[i] != mark_ && block_[i] != '$' && block_[i] != ';') ++i;
    if (i == limit) {
      if (limitInHand) {
        markLine(position_);
        record.bad = BadRecord::kNoMark;
        return Next::kBad;
      }
    } else if (block_[i] != mark_) {
      const auto* lineFeed = static_cast<const std::uint8_t*>(
          std::memchr(block_ + i, '\n', static_cast<std::size_t>(limit - i)));
      if (lineFeed != nullptr) {
        position_ = static_cast<int>(lineFeed - block_) + 1;
        return Next::kComment;
      }
      if (limitInHand) {
        markLine(i);
        record.bad = BadRecord::kNoMark;
        return Next::kBad;
      }
    } else {
      int used = 0;
      ParseResult parsed = parser_(block_ + i, filled_ - i, record, used);
      if (parsed != ParseResult::kShort) {
        markLine(i);
        if (parsed == ParseResult::kBad) return Next::kBad;
        position_ = i + used;
        return Next::kRecord;
      }
      insideRecord = true;
    }
    // The text in hand ended first: the block is refilled from the search's start and the
    // record read again, unless the file has ended there. A block refilled from its start holds
    // the longest record, so this happens once at most.
    if (endOfFile_ || position_ == 0) {
      markLine(i);
      report_.end = insideRecord ? End::kInsideRecord : End::kTextEnded;
      return Next::kEnd;
    }
    if (!refill()) return Next::kEnd;
  }
}

bool RecordReader::nextRecord(ParsedRecord& record, int& result) {
  for (;;) {
    switch (next(record)) {
      case Next::kRecord:
        ++report_.records;
        return true;
      case Next::kComment:
        continue;
      case Next::kBad:
        result = badRecord(record.bad, record.type);
        return false;
      case Next::kEnd:
        result = -1;
        return false;
    }
  }
}

int RecordReader::storeData(std::int64_t address, const ParsedRecord& record) {
  if (address < 0 || address + record.count > kBufferLimit) {
    if (report_.ignoredRecords++ == 0) report_.firstIgnoredLine = report_.line;
    return 0;
  }
  if (record.count == 0) return 0;
  if (writeBlock(kt_, static_cast<std::int32_t>(address), record.data, record.count) != 0) {
    report_.end = End::kExchangeFailed;
    return -1;
  }
  ++report_.dataRecords;
  lowest_ = std::min(lowest_, address);
  highestEnd_ = std::max(highestEnd_, address + record.count);
  return 0;
}

int RecordReader::badRecord(BadRecord why, int type) {
  report_.end = End::kBadRecord;
  report_.bad = why;
  report_.type = type;
  return -2;
}

int RecordReader::finish(int result) {
  // After a failed exchange the store's box has been shown and nothing else is done.
  if (report_.end == End::kExchangeFailed) return -1;
  if (makeCurrentAddressResident(kt_) != 0) {
    report_.end = End::kExchangeFailed;
    return -1;
  }
  if (result == -1 && report_.end == End::kTextEnded && report_.records > 0 && rules_.lenient)
    result = 0;
  if (highestEnd_ > lowest_) {
    kt_.store.LoadStart = static_cast<std::int32_t>(lowest_);
    kt_.store.LoadEnd = static_cast<std::int32_t>(highestEnd_ - 1);
  }
  return result;
}

}  // namespace kt7
