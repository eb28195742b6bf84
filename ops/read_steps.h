#pragma once
// The steps both read engines share around their own transfer.
#include <cstdint>

#include "ops/byte_lanes.h"

namespace kt7 {

struct Kt7;

// "READING", the scale, the end made odd for a word device and the walk's first address made
// resident. False after a window fault (its box was shown).
bool beginRead(Kt7& kt, std::int32_t start, std::int32_t& end, std::int32_t bufferStart,
               LaneWalk& walk);
// After the transfer: the window marked changed and CurrentAddress made resident again; -1
// turns `result` into -1 on a window fault.
int afterRead(Kt7& kt, int result);
// The buffer panel redrawn and the checksum shown; returns `result`.
int showRead(Kt7& kt, int result);

}  // namespace kt7
