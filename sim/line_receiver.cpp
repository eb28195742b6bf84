#include "sim/line_receiver.h"

#include <limits>

namespace kt7::sim {
namespace {

constexpr std::int64_t kNoTime = std::numeric_limits<std::int64_t>::max();

// Nanoseconds of `halves` half bit times.
std::int64_t halfBitsNs(std::int64_t halves, std::uint16_t divisor) {
  return (halves * divisor * 1'000'000'000 + 115'200) / 230'400;
}

// The bit of a frame at `offset` ns from its start (0 to 9).
int bitAt(std::int64_t offset, std::uint16_t divisor) {
  int k = static_cast<int>(offset * 115'200 / (static_cast<std::int64_t>(divisor) * 1'000'000'000));
  while (k > 0 && bitsNs(k, divisor) > offset) --k;
  while (k < 9 && bitsNs(k + 1, divisor) <= offset) ++k;
  return k;
}

}  // namespace

int LineReceiver::levelAt(std::int64_t t) const {
  for (const LineFrame& f : frames_) {
    if (t < f.start) return 1;
    if (t < f.end()) return (f.bits >> bitAt(t - f.start, f.divisor)) & 1;
  }
  return 1;  // idle
}

std::int64_t LineReceiver::findEdge(std::int64_t from) const {
  std::int64_t previousEnd = lastEnd_;
  int previousStop = lastStop_;
  for (const LineFrame& f : frames_) {
    if (f.end() > from) {
      int before = previousEnd == f.start ? previousStop : 1;
      for (int k = 0; k < 10; ++k) {
        std::int64_t boundary = f.start + bitsNs(k, f.divisor);
        int level = (f.bits >> k) & 1;
        if (boundary >= from && before == 1 && level == 0) return boundary;
        before = level;
      }
    }
    previousEnd = f.end();
    previousStop = (f.bits >> 9) & 1;
  }
  return -1;
}

void LineReceiver::forget(std::int64_t before) {
  // A character whose stop bit has begun and is high looks like the idle line from there on.
  auto done = [before](const LineFrame& f) {
    return f.end() <= before || (f.start + bitsNs(9, f.divisor) <= before && (f.bits >> 9) & 1);
  };
  while (!frames_.empty() && done(frames_.front())) {
    lastEnd_ = frames_.front().end();
    lastStop_ = (frames_.front().bits >> 9) & 1;
    frames_.pop_front();
  }
}

void LineReceiver::dropFrom(std::int64_t at) {
  while (!frames_.empty() && frames_.back().start >= at) frames_.pop_back();
  if (edge_ >= at) edge_ = -1;
}

void LineReceiver::restart(std::int64_t at) {
  frames_.clear();
  lastEnd_ = -1;
  lastStop_ = 1;
  searchFrom_ = at;
  edge_ = -1;
}

std::int64_t LineReceiver::nextByteAt() {
  if (edge_ < 0 && !frames_.empty()) edge_ = findEdge(searchFrom_);
  return edge_ < 0 ? kNoTime : edge_ + frameNs(divisor_);
}

bool LineReceiver::take(std::int64_t t, FramedByte& out) {
  for (;;) {
    if (nextByteAt() > t) return false;
    std::int64_t edge = edge_;
    edge_ = -1;
    std::uint16_t sampled = 0;
    const LineFrame& front = frames_.front();
    if (front.start == edge && front.divisor == divisor_) {
      sampled = front.bits;  // the same speed, in step: every sample in the middle of its bit
    } else {
      for (int k = 0; k < 10; ++k)
        sampled = static_cast<std::uint16_t>(
            sampled | (levelAt(edge + halfBitsNs(2 * k + 1, divisor_)) << k));
    }
    if (sampled & 1) {
      // The line was high again in the middle of the start bit: a glitch, not a character.
      searchFrom_ = edge + halfBitsNs(1, divisor_);
      forget(searchFrom_);
      continue;
    }
    out = {static_cast<std::uint8_t>(sampled >> 1), (sampled & 0x200) == 0,
           edge + frameNs(divisor_)};
    searchFrom_ = edge + halfBitsNs(19, divisor_);
    forget(searchFrom_);
    return true;
  }
}

bool frameAlone(std::uint16_t frame, std::uint16_t senderDivisor, std::uint16_t receiverDivisor,
                FramedByte& out) {
  LineReceiver receiver(receiverDivisor);
  receiver.push({0, senderDivisor, frame});
  return receiver.take(kNoTime - 1, out);
}

}  // namespace kt7::sim
