#include "sim/weak_cells.h"

#include <algorithm>
#include <cmath>

namespace kt7::sim {
namespace {

// The most weak bytes weakrate= makes: a rate meant for a small chip stays cheap on a large one.
constexpr std::size_t kMostRated = 1'000'000;

}  // namespace

WeakCells::WeakCells(const SimOptions& options, std::uint32_t size)
    // Its own stream of the seed: weak cells and line faults never share draws.
    : state_(options.seed ^ 0x5EAC0DE5EAC0DE5Eull) {
  for (const WeakBit& w : options.weakBits)
    if (w.address < size) add(w.address, w.bit, w.trueChance.value_or(options.weakTrue));
  const std::uint64_t bits = std::uint64_t{size} * 8;
  if (bits == 0) return;
  // No more than the chip has, and never so many that placing them takes long.
  const auto count = static_cast<long>(std::min<std::uint64_t>(
      static_cast<std::uint64_t>(std::max(options.weakCount, 0L)), bits / 2));
  for (long placed = 0; placed < count;) {
    const auto at = static_cast<std::uint64_t>(uniform() * static_cast<double>(bits)) % bits;
    const auto address = static_cast<std::uint32_t>(at / 8);
    const int bit = static_cast<int>(at % 8);
    auto it = bytes_.find(address);
    if (it != bytes_.end() && (it->second.mask & (1u << bit)) != 0) continue;
    add(address, bit, options.weakTrue);
    ++placed;
  }
  if (options.weakRate > 0) {
    // Geometric gaps: one draw per weak bit, not one per bit of the chip.
    const double step = std::log1p(-options.weakRate);
    for (std::uint64_t at = 0;;) {
      // A gap past the chip ends it (and a tiny rate's gap may not fit in 64 bits at all).
      const double gap = std::floor(std::log(1.0 - uniform()) / step);
      if (!(gap < static_cast<double>(bits - at))) break;
      at += static_cast<std::uint64_t>(gap);
      if (at >= bits || bytes_.size() >= kMostRated) break;
      add(static_cast<std::uint32_t>(at / 8), static_cast<int>(at % 8), options.weakTrue);
      ++at;
    }
  }
}

void WeakCells::add(std::uint32_t address, int bit, double trueChance) {
  WeakByte& b = bytes_[address];
  b.mask = static_cast<std::uint8_t>(b.mask | (1u << bit));
  b.trueChance[bit] = trueChance;
}

double WeakCells::uniform() {
  // splitmix64, as the line's faults draw theirs.
  std::uint64_t z = (state_ += 0x9E3779B97F4A7C15ull);
  z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
  z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
  z ^= z >> 31;
  return static_cast<double>(z >> 11) / 9007199254740992.0;
}

std::uint8_t WeakCells::sense(std::uint32_t address, std::uint8_t stored) {
  auto it = bytes_.find(address);
  if (it == bytes_.end()) return stored;
  WeakByte& b = it->second;
  std::uint8_t value = stored;
  for (int bit = 0; bit < 8; ++bit)
    if ((b.mask & (1u << bit)) != 0 && uniform() >= b.trueChance[bit])
      value = static_cast<std::uint8_t>(value ^ (1u << bit));
  ++b.readings;
  if (value != stored) ++b.misreadings;
  return value;
}

void WeakCells::senseSpan(std::uint32_t first, std::span<std::uint8_t> bytes) {
  if (bytes.empty()) return;
  const std::uint32_t last = first + static_cast<std::uint32_t>(bytes.size()) - 1;
  for (auto it = bytes_.lower_bound(first); it != bytes_.end() && it->first <= last; ++it) {
    const std::uint8_t value = sense(it->first, bytes[it->first - first]);
    bytes[it->first - first] = value;
    WeakByte& b = it->second;
    if (b.sent++ == 0)
      b.firstSent = value;
    else if (value != b.firstSent)
      b.sentVaried = true;
  }
}

}  // namespace kt7::sim
