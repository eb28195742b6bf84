#include "link/tick_counter.h"

#include "core/kt7.h"
#include "link/line_wait.h"
#include "link/serial_port.h"

namespace kt7 {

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
  // A line that has hung up carries no break; its three ticks would only delay the error.
  if (lineHungUp(kt)) return;
  setBreak(kt);
  waitTicks(kt, 3);
  clearBreak(kt);
}

}  // namespace kt7
