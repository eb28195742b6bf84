#include "link/tick_counter.h"

#include "core/kt7.h"
#include "link/serial_port.h"

namespace kt7 {

void delayUnits(Kt7& kt, std::uint16_t n) {
  std::uint32_t loops =
      static_cast<std::uint32_t>(n) * static_cast<std::uint32_t>(kt.state.DelayCalibration);
  for (std::uint32_t i = 0; i < loops; ++i) rxCount(kt);
}

void calibrateDelay(Kt7& kt) {
  startTicks(kt);
  kt.state.BusyCounter = 0;
  while (tickCount(kt) < 5) {
    rxCount(kt);
    kt.state.BusyCounter += 1;
  }
  stopTicks(kt);
  kt.state.DelayCalibration =
      static_cast<std::int32_t>(static_cast<std::uint32_t>(kt.state.BusyCounter) / 250u);
}

void sendBreak(Kt7& kt) {
  setBreak(kt);
  waitTicks(kt, 3);
  clearBreak(kt);
}

}  // namespace kt7
