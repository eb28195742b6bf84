#pragma once
// The steps both read engines share around their own transfer.
#include <cstdint>

#include "ops/byte_lanes.h"
#include "ops/read_check.h"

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

// A read engine's run of start..end: beginRead, the transfer that draws the bar (`withBar`),
// the check against the block sums with `again` (checkRead), afterRead and showRead, then
// `afterShown` when given. Nothing is shown after a command that did not go out (the link
// recovery has run). 0, or -1 after the failure was shown.
int runRead(Kt7& kt, std::int32_t start, std::int32_t end, std::int32_t bufferStart,
            const ReadAgain& withBar, const ReadAgain& again, void (*afterShown)(Kt7&) = nullptr);

}  // namespace kt7
