#pragma once
// The waits inside the engines' busy loops, each in one place so that its way of passing time
// can change without touching the engines.
#include <cstdint>

namespace kt7 {

struct Kt7;

// One pass of an engine's loop: a terminating signal is acted on here, within the pass.
void enginePass();
// Polls the receive ring until a byte waits or `budget` polls have gone by (each poll takes its
// calibrated time); `budget` counts down. True when a byte waits.
bool pollForByte(Kt7& kt, std::uint32_t& budget);
// Polls the receive ring until a byte waits or the clock reaches `deadline`. True when a byte
// waits.
bool waitForByteUntil(Kt7& kt, std::int64_t deadline);

}  // namespace kt7
