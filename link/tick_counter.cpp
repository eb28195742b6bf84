#include "link/tick_counter.h"

#include "app/kt7.h"
#include "link/line_wait.h"

namespace kt7 {

void startTicks(Kt7& kt) {
  kt.ticks.startedAt = kt.pc.clock.now();
  kt.ticks.running = true;
}

void stopTicks(Kt7& kt) {
  kt.ticks.running = false;
}

std::uint16_t tickCount(Kt7& kt) {
  if (!kt.ticks.running) return 0;
  std::int64_t elapsed = kt.pc.clock.now() - kt.ticks.startedAt;
  return static_cast<std::uint16_t>(elapsed / platform::kTickNs);
}

void waitTicks(Kt7& kt, std::uint16_t n) {
  startTicks(kt);
  // A plain wait: nothing is polled meanwhile, so the clock may jump or sleep to the end.
  kt.pc.clock.waitUntil(kt.ticks.startedAt + n * platform::kTickNs);
  stopTicks(kt);
}

void delayUnits(Kt7& kt, std::uint16_t n) {
  pollRing(kt,
           static_cast<std::uint32_t>(n) * static_cast<std::uint32_t>(kt.state.DelayCalibration));
}

void calibrateDelay(Kt7& kt) {
  kt.state.BusyCounter = countRingPolls(kt, 5);
  kt.state.DelayCalibration =
      static_cast<std::int32_t>(static_cast<std::uint32_t>(kt.state.BusyCounter) / 250u);
}

void sendBreak(Kt7& kt) {
  setBreak(kt);
  waitTicks(kt, 3);
  clearBreak(kt);
}

}  // namespace kt7
