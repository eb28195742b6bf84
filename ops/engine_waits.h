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

}  // namespace kt7
