#include "platform/real_clock.h"

#include <algorithm>
#include <ctime>

namespace kt7::platform {
namespace {
// Short against a byte at 115,200 bits per second (87 us), long enough that a wait costs
// next to nothing. A fixed sleep, not a wait on descriptors: a descriptor that is ready but not
// read by the waiting loop would turn every idle pass into a spin.
constexpr std::int64_t kIdleSleepNs = 100'000;
// The idle hooks redraw the screen and read the keyboard; a few dozen times a second is plenty.
constexpr std::int64_t kHookPeriodNs = 25'000'000;

void sleepFor(std::int64_t ns) {
  timespec ts{static_cast<time_t>(ns / 1'000'000'000), static_cast<long>(ns % 1'000'000'000)};
  nanosleep(&ts, nullptr);
}
}  // namespace

std::int64_t RealClock::now() {
  timespec ts{};
  clock_gettime(CLOCK_MONOTONIC, &ts);
  return static_cast<std::int64_t>(ts.tv_sec) * 1'000'000'000 + ts.tv_nsec;
}

void RealClock::maybeRunHooks() {
  std::int64_t t = now();
  if (t - lastHooks_ >= kHookPeriodNs) {
    lastHooks_ = t;
    runIdleHooks();
  }
}

void RealClock::poll(bool idle) {
  if (!idle) return;
  sleepFor(kIdleSleepNs);
  maybeRunHooks();
}

void RealClock::waitUntil(std::int64_t deadline) {
  for (std::int64_t t = now(); t < deadline; t = now()) {
    sleepFor(std::min(deadline - t, kHookPeriodNs));
    maybeRunHooks();
  }
}

}  // namespace kt7::platform
