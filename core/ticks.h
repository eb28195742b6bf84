#pragma once
// Timer ticks of 54.9 ms, counted only while somebody waits on them. They need nothing but the
// clock, so every layer may wait on them.
#include <cstdint>

namespace kt7 {

struct Kt7;

struct TickCounter {
  std::int64_t startedAt = 0;  // clock time of startTicks
  bool running = false;
};

void startTicks(Kt7& kt);
void stopTicks(Kt7& kt);
// Ticks since startTicks (16 bits, wrapping). A read of a variable: it costs no time.
std::uint16_t tickCount(Kt7& kt);
void waitTicks(Kt7& kt, std::uint16_t n);

}  // namespace kt7
