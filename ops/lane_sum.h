#pragma once
// The 16-bit sum of a device's bytes in the buffer, added straight from the memory window a span
// at a time: work at memory speed, charged to the clock as computation, with no look at the
// line in between.
#include <cstdint>

#include "ops/byte_lanes.h"

namespace kt7 {

struct Kt7;

// The most bytes one span adds before its caller looks at the line again.
inline constexpr std::int64_t kLaneSpanBytes = 4096;

// Adds to `sum` the bytes of `walk` from `address` on (which must be resident): at most `limit`,
// none past walk.last and none beyond the window. Advances `address` past them and returns how
// many it added.
std::int64_t addLaneSpan(Kt7& kt, const LaneWalk& walk, std::int64_t& address, std::uint16_t& sum,
                         std::int64_t limit = kLaneSpanBytes);

}  // namespace kt7
