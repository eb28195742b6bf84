/*
 * Counts the ones and zeros of each bit over all readings of a byte, and lets settledBit decide
 * whether the lead is large enough.
 */
#include "ops/bit_vote.h"

namespace kt7 {

std::optional<bool> settledBit(int ones, int zeros, int repeat) {
  if (ones + zeros < repeat) return std::nullopt;
  // For repeat 7, 12 ones and 1 zero give 12 - 2 = 10 and settle; 11 and 1 give 9 and do not.
  if (ones - 2 * zeros >= repeat + 3) return true;
  if (zeros - 2 * ones >= repeat + 3) return false;
  return std::nullopt;
}

ByteVote voteByte(std::span<const std::uint8_t> readings, int repeat) {
  ByteVote vote;
  const int n = static_cast<int>(readings.size());
  for (int bit = 0; bit < 8; ++bit) {
    int ones = 0;
    for (std::uint8_t r : readings) ones += (r >> bit) & 1;
    const auto mask = static_cast<std::uint8_t>(1u << bit);
    if (ones != 0 && ones != n) vote.unstable |= mask;
    const std::optional<bool> settled = settledBit(ones, n - ones, repeat);
    if (!settled) vote.unsettled |= mask;
    // An unsettled tie counts as 0.
    if (settled ? *settled : 2 * ones > n) vote.value |= mask;
  }
  return vote;
}

}  // namespace kt7
