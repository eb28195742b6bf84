#include "platform/time/virtual_clock.h"

namespace kt7::platform {

namespace {
// Idle hooks are for the screen and the signals; running them on every pass would only cost
// time.
constexpr int kPassesPerHooks = 4096;
}  // namespace

void VirtualClock::poll(bool idle) {
  now_ += kVirtualPollNs;
  ++polls_;
  if (idle && ++idleCount_ >= kPassesPerHooks) {
    idleCount_ = 0;
    runIdleHooks();
  }
}

std::int64_t VirtualClock::skipIdlePasses(std::int64_t passNs, std::int64_t limit,
                                          std::int64_t deadline) {
  if (!jumps_ || passNs <= 0 || limit <= 0) return 0;
  // A skipped pass must end no later than the next event (its looks come before it) and before
  // the deadline (the check after it must not fire). At most as many as between two runs of
  // the idle hooks, so that they keep their pace and a wait that nothing ends stays a wait a
  // signal can end.
  std::int64_t event = nextEvent(now_ - passNs);
  std::int64_t passes = std::min<std::int64_t>(limit, kPassesPerHooks);
  if (event != kNoEvent) passes = std::min(passes, event > now_ ? (event - now_) / passNs : 0);
  if (deadline != kNoEvent)
    passes = std::min(passes, deadline > now_ ? (deadline - now_ - 1) / passNs : 0);
  if (passes <= 0) return 0;
  now_ += passes * passNs;
  idleCount_ += static_cast<int>(passes);
  if (idleCount_ >= kPassesPerHooks) {
    idleCount_ = 0;
    runIdleHooks();
  }
  return passes;
}

void VirtualClock::waitUntil(std::int64_t deadline) {
  if (deadline > now_) now_ = deadline;
  runIdleHooks();
}

void VirtualClock::advance(std::int64_t ns) {
  if (ns > 0) now_ += ns;
}

}  // namespace kt7::platform
