#pragma once
// The vote of a repeated read: when the readings of one bit agree strongly enough to settle it.
// With N the repeat count, a bit is settled on a value once at least N readings are in and the
// readings of that value, less twice the readings of the other, reach N + 3 (ten agreeing
// readings for N = 7, thirteen with one odd one); a bit short of it is read more, up to 7 N
// readings. For N = 7 a bit that reads true 9 times in 10 stays unsettled about once in 8,000
// and settles on the wrong value about once in 10,000 million; a 50/50 bit settles in about
// 1.6 cases in 100.
#include <cstdint>
#include <optional>
#include <span>

namespace kt7 {

// The most readings of a piece for the repeat count `repeat`.
constexpr int maxReadings(int repeat) {
  return 7 * repeat;
}

// The value a bit settles on with `ones` and `zeros` readings, or nullopt while it has not.
std::optional<bool> settledBit(int ones, int zeros, int repeat);

// One byte's vote over its readings (at least one).
struct ByteVote {
  std::uint8_t value = 0;      // the settled bits, and the majority of the others
  std::uint8_t unstable = 0;   // bits whose readings disagreed
  std::uint8_t unsettled = 0;  // bits not settled
};
ByteVote voteByte(std::span<const std::uint8_t> readings, int repeat);

}  // namespace kt7
