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
// After the transfer: CurrentAddress made resident again; -1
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
// The same with one transfer `receive` (a ReadAgain with a last parameter Bar*): with `&bar`
// first, with no bar for the check.
template <class Bar, class Receive>
int runRead(Kt7& kt, std::int32_t start, std::int32_t end, std::int32_t bufferStart, Bar& bar,
            Receive receive, void (*afterShown)(Kt7&) = nullptr) {
  auto with = [receive](Bar* drawn) {
    return [receive, drawn](Kt7& k, std::int32_t from, std::int32_t to, const LaneWalk& walk,
                            std::uint16_t& sum) { return receive(k, from, to, walk, sum, drawn); };
  };
  return runRead(kt, start, end, bufferStart, with(&bar), with(nullptr), afterShown);
}

}  // namespace kt7
