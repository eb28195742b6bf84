#include "link/tick_counter.h"

#include "core/link_context.h"
#include "link/line_wait.h"
#include "link/serial_port.h"

namespace kt7 {

void delayUnits(LinkContext& kt, std::uint16_t n) {
  pollRing(kt,
           static_cast<std::uint32_t>(n) * static_cast<std::uint32_t>(kt.link.DelayCalibration));
}

void calibrateDelay(LinkContext& kt) {
  kt.link.BusyCounter = countRingPolls(kt, 5);
  kt.link.DelayCalibration =
      static_cast<std::int32_t>(static_cast<std::uint32_t>(kt.link.BusyCounter) / 250u);
}

void sendBreak(LinkContext& kt) {
  // A line that has hung up carries no break; its three ticks would only delay the error.
  if (lineHungUp(kt)) return;
  setBreak(kt);
  waitTicks(kt, 3);
  clearBreak(kt);
}

}  // namespace kt7
