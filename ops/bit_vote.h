#pragma once
// The vote of a repeated read: when the readings of one bit agree strongly enough to settle it.
// With N the repeat count, a bit is settled on a value once at least N readings are in and the
// readings of that value, less twice the readings of the other, reach N + 1; a bit short of it
// is read more, up to 5 N readings. For N = 7 a bit that reads true 9 times in 10 settles on
// its true value in all but about 1 in 1,000 cases (on the wrong one about 1 in 100 million),
// and a 50/50 bit settles in about 4 in 100.
#include <cstdint>
#include <optional>
#include <span>

namespace kt7 {

// The most readings of a piece for the repeat count `repeat`.
constexpr int maxReadings(int repeat) {
  return 5 * repeat;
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
