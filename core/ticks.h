#pragma once
// Timer ticks of 54.9 ms, counted only while somebody waits on them. They need nothing but the
// clock, so every layer may wait on them.
#include <cstdint>

#include "platform/time/clock.h"

namespace kt7 {

struct TickCounter {
  std::int64_t startedAt = 0;  // clock time of startTicks
  bool running = false;
};

// The clock and the tick counter: what a wait on ticks needs, and the bottom of every layer's
// context (core/screen_context.h ...). One per program instance, never copied.
struct TickContext {
  explicit TickContext(platform::Clock& instanceClock) : clock(instanceClock) {}
  TickContext(const TickContext&) = delete;
  TickContext& operator=(const TickContext&) = delete;

  platform::Clock& clock;
  TickCounter ticks;
};

void startTicks(TickContext& kt);
void stopTicks(TickContext& kt);
// Ticks since startTicks (16 bits, wrapping). A read of a variable: it costs no time.
std::uint16_t tickCount(TickContext& kt);
void waitTicks(TickContext& kt, std::uint16_t n);

}  // namespace kt7
