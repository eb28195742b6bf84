#include "platform/virtual_clock.h"

namespace kt7::platform {

void VirtualClock::poll(bool idle) {
  now_ += kVirtualPollNs;
  // Idle hooks are for the screen; running them on every pass would only cost time.
  if (idle && ++idleCount_ >= 4096) {
    idleCount_ = 0;
    runIdleHooks();
  }
}

void VirtualClock::waitUntil(std::int64_t deadline) {
  if (deadline > now_) now_ = deadline;
  runIdleHooks();
}

void VirtualClock::advance(std::int64_t ns) {
  if (ns > 0) now_ += ns;
}

}  // namespace kt7::platform
