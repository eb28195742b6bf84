#pragma once
// The weak cells of an old chip: bits that read their true value only with some chance, drawn
// afresh in every reading the programmer makes, whether it sends the byte or adds it to a sum.
// Reproducible from the seed.
#include <cstdint>
#include <map>
#include <span>

#include "sim/options.h"

namespace kt7::sim {

struct WeakByte {
  std::uint8_t mask = 0;      // the weak bits
  double trueChance[8] = {};  // per bit: the chance it reads true
  long readings = 0;          // how often the byte was read
  long misreadings = 0;       // readings in which at least one of its bits was wrong
  // What the reads sent of it over the line: the first value, and whether another followed.
  long sent = 0;
  std::uint8_t firstSent = 0;
  bool sentVaried = false;
};

class WeakCells {
 public:
  WeakCells() = default;
  // The weak bits the options name, on a chip of `size` bytes.
  WeakCells(const SimOptions& options, std::uint32_t size);

  bool empty() const { return bytes_.empty(); }
  // The byte at `address` as one reading finds it, `stored` being its true value.
  std::uint8_t sense(std::uint32_t address, std::uint8_t stored);
  // One reading of `bytes` (true values of the chip from `first` on) as the programmer gets it.
  void senseSpan(std::uint32_t first, std::span<std::uint8_t> bytes);
  // What a sum of first..last gets beyond the true bytes' sum, in one reading of the weak bytes
  // there; `stored` gives their true values.
  template <class Stored>
  std::int64_t sumOffset(std::uint32_t first, std::uint32_t last, Stored stored) {
    std::int64_t offset = 0;
    for (auto it = bytes_.lower_bound(first); it != bytes_.end() && it->first <= last; ++it) {
      const std::uint8_t truth = stored(it->first);
      offset += std::int64_t{sense(it->first, truth)} - truth;
    }
    return offset;
  }
  const std::map<std::uint32_t, WeakByte>& bytes() const { return bytes_; }

 private:
  void add(std::uint32_t address, int bit, double trueChance);
  double uniform();  // in [0, 1)

  std::map<std::uint32_t, WeakByte> bytes_;
  std::uint64_t state_ = 0;
};

}  // namespace kt7::sim
