#include "ops/engine_waits.h"

#include "core/kt7.h"
#include "link/serial_port.h"
#include "platform/signals.h"

namespace kt7 {

void enginePass() {
  platform::throwIfTerminated();
}

bool pollForByte(Kt7& kt, std::uint32_t& budget) {
  for (; budget != 0; --budget) {
    if (rxCount(kt) != 0) return true;
    if ((budget & 0xFFF) == 0) enginePass();
  }
  return false;
}

bool waitForByteUntil(Kt7& kt, std::int64_t deadline) {
  for (;;) {
    if (rxCount(kt) != 0) return true;
    if (kt.pc.clock.now() >= deadline) return false;
    enginePass();
  }
}

}  // namespace kt7
