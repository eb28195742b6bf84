#include "sim/line_faults.h"

#include <cmath>
#include <limits>

namespace kt7::sim {
namespace {
constexpr std::int64_t kNever = std::numeric_limits<std::int64_t>::max();
}

LineFaults::LineFaults(double bitErrorRate, double dropRate, std::uint64_t seed)
    : state_(seed), bitErrorRate_(bitErrorRate), dropRate_(dropRate) {
  bitsToError_ = gap(bitErrorRate_);
  framesToDrop_ = gap(dropRate_);
}

double LineFaults::uniform() {
  // splitmix64: small, fast and the same on every platform.
  std::uint64_t z = (state_ += 0x9E3779B97F4A7C15ull);
  z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
  z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
  z ^= z >> 31;
  return (static_cast<double>(z >> 11) + 1.0) / 9007199254740992.0;
}

std::int64_t LineFaults::gap(double rate) {
  if (rate <= 0) return kNever;
  if (rate >= 1) return 0;
  // Geometric: one draw per hit instead of one per bit keeps a clean line cheap.
  double g = std::floor(std::log(uniform()) / std::log1p(-rate));
  return g >= 9e18 ? kNever : static_cast<std::int64_t>(g);
}

bool LineFaults::apply(std::uint16_t& frame) {
  if (framesToDrop_ != kNever) {
    if (framesToDrop_ == 0) {
      framesToDrop_ = gap(dropRate_);
      return false;
    }
    --framesToDrop_;
  }
  if (bitsToError_ == kNever) return true;
  for (int bit = 0; bit < 10;) {
    if (bitsToError_ >= 10 - bit) {
      bitsToError_ -= 10 - bit;
      break;
    }
    bit += static_cast<int>(bitsToError_);
    frame = static_cast<std::uint16_t>(frame ^ (1u << bit));
    ++bit;
    bitsToError_ = gap(bitErrorRate_);
  }
  return true;
}

}  // namespace kt7::sim
