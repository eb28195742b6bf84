#include "core/ticks.h"

namespace kt7 {

void startTicks(TickContext& kt) {
  kt.ticks.startedAt = kt.clock.now();
  kt.ticks.running = true;
}

void stopTicks(TickContext& kt) {
  kt.ticks.running = false;
}

std::uint16_t tickCount(TickContext& kt) {
  if (!kt.ticks.running) return 0;
  std::int64_t elapsed = kt.clock.now() - kt.ticks.startedAt;
  return static_cast<std::uint16_t>(elapsed / platform::kTickNs);
}

void waitTicks(TickContext& kt, std::uint16_t n) {
  startTicks(kt);
  // A plain wait: nothing is polled meanwhile, so the clock may jump or sleep to the end.
  kt.clock.waitUntil(kt.ticks.startedAt + n * platform::kTickNs);
  stopTicks(kt);
}

}  // namespace kt7
