#include "ops/lane_sum.h"

#include <algorithm>

#include "buffer/buffer_store.h"
#include "core/kt7.h"

namespace kt7 {

std::int64_t addLaneSpan(Kt7& kt, const LaneWalk& walk, std::int64_t& address, std::uint16_t& sum,
                         std::int64_t limit) {
  const std::int64_t stop = std::min<std::int64_t>(walk.last, kt.store.WindowEnd);
  std::int64_t added = 0;
  // Wider than the sum, so that nothing wraps until the end: the low 16 bits are the same.
  std::uint32_t total = sum;
  if (!walk.wordDevice && walk.busSize == 1) {
    // The common case, one byte after the other.
    std::int64_t n = std::min(limit, stop - address + 1);
    const std::uint8_t* p = windowAt(kt.store, address);
    for (std::int64_t i = 0; i < n; ++i) total += p[i];
    added = std::max<std::int64_t>(n, 0);
    address += added;
  } else {
    for (; added < limit && address <= stop; ++added) {
      total += *windowAt(kt.store, address);
      address = nextLaneAddress(walk, address);
    }
  }
  sum = static_cast<std::uint16_t>(total);
  kt.clock.compute(added);
  return added;
}

}  // namespace kt7
