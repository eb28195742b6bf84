#pragma once
// The waits inside the engines' busy loops, made of the line's polling passes: in virtual time
// the idle passes are jumped over as the line waits do.
#include <cstdint>

namespace kt7 {

struct Kt7;

// One pass of an engine's loop: a terminating signal is acted on here, within the pass.
void enginePass();
// Polls the receive ring until a byte waits or `budget` polls have gone by (each poll takes its
// calibrated time), or the line hangs up; `budget` counts down. True when a byte waits.
bool pollForByte(Kt7& kt, std::uint32_t& budget);
// Polls the receive ring until a byte waits, the clock reaches `deadline` or the line hangs up.
// True when a byte waits.
bool waitForByteUntil(Kt7& kt, std::int64_t deadline);
// Drops what the line still brings until it has been quiet for `quiet` polls. False when bytes
// keep coming beyond `limit` (no programmer sends that much unasked). `dropped`, when given,
// becomes how many bytes were dropped.
bool drainUntilQuiet(Kt7& kt, std::uint32_t quiet, long limit, long* dropped = nullptr);

}  // namespace kt7
