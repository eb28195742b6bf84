#include "platform/time/real_clock.h"

#include <poll.h>
#include <sys/prctl.h>

#include <algorithm>
#include <array>
#include <ctime>

namespace kt7::platform {
namespace {
// The idle hooks redraw the screen and read the keyboard; a few dozen times a second is plenty.
// They run at the end of any wait that comes after that time; a wait is cut short for them only
// when nothing else has woken the program for longer (each wake-up costs more than the hooks).
constexpr std::int64_t kHookPeriodNs = 25'000'000;
constexpr std::int64_t kHookWakeNs = 100'000'000;
// The longest wait at the end of a pass: what no source announces (a modem line that changes
// while nobody waits for it) is still seen this soon. Longer than a block of 64 bytes takes at
// 115,200 bits per second, so that a read wakes once a block, when its bytes have come.
constexpr std::int64_t kMaxPassWaitNs = 10'000'000;
// A loop that looks at the line without ending its passes (every wait of the program ends them)
// would spin: after this many idle looks in a row, with no wait, no work and no look that found
// something in between, each further one sleeps a little. No loop of the program's own gets
// there; the guard keeps a mistake from burning a core.
constexpr int kSpinGuardLooks = 10'000;
constexpr std::int64_t kSpinGuardSleepNs = 100'000;
// The kernel's default timer slack (50 us) is half a character at 115,200 bits per second:
// the simulated wire's one-byte transmit register needs its wake-ups closer to the time.
constexpr unsigned long kTimerSlackNs = 10'000;
// How much earlier than the pass's measured start its looks at the input may seem to be.
constexpr std::int64_t kLookSlackNs = 2'000;
// Descriptors watched in one wait: the serial line's, and room for more.
constexpr std::size_t kMaxWatched = 4;

timespec timespecOf(std::int64_t ns) {
  return {static_cast<time_t>(ns / 1'000'000'000), static_cast<long>(ns % 1'000'000'000)};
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
  // A look that found something to do is part of a loop at work: the guard is for idling only.
  if (!idle) {
    idleLooks_ = 0;
    return;
  }
  if (++idleLooks_ > kSpinGuardLooks) {
    timespec ts = timespecOf(kSpinGuardSleepNs);
    nanosleep(&ts, nullptr);
    ++guardSleeps_;
  }
  maybeRunHooks();
}

void RealClock::waitForInput(std::int64_t since, std::int64_t until) {
  if (!slackLowered_) {
    prctl(PR_SET_TIMERSLACK, kTimerSlackNs);
    slackLowered_ = true;
  }
  std::array<pollfd, kMaxWatched> fds{};
  nfds_t count = 0;
  for (const EventSource* s : eventSources()) {
    int fd = s->readableDescriptor(since);
    if (fd >= 0 && count < fds.size()) fds[count++] = {fd, POLLIN, 0};
  }
  std::int64_t t = now();
  if (until <= t) return;
  timespec timeout = timespecOf(until - t);
  // A signal ends the wait early, as any input does: the loop looks again.
  ppoll(fds.data(), count, &timeout, nullptr);
}

std::int64_t RealClock::skipIdlePasses(std::int64_t passNs, std::int64_t limit,
                                       std::int64_t deadline) {
  const std::int64_t start = now();
  const std::int64_t passBegan = start - std::max<std::int64_t>(passNs, 0);
  if (limit <= 0) return 0;
  // After the pass's own time is taken: handing over what is held is no part of it.
  prepareWait();
  std::int64_t until =
      std::min({deadline, nextEvent(passBegan), start + kMaxPassWaitNs, lastHooks_ + kHookWakeNs});
  // The budget's end: this pass and `limit` more.
  if (limit < (until - passBegan) / kRealPassNs) until = passBegan + (limit + 1) * kRealPassNs;
  // The pass's start is known to within the time of two clock reads, and its first look may
  // come as soon after it: a look a little before counts as the pass's own.
  waitForInput(passBegan - kLookSlackNs, until);
  const std::int64_t end = now();
  idleLooks_ = 0;
  maybeRunHooks();
  // The pass itself counts as one; the rest of its time as the passes that fit in it.
  creditNs_ = std::max<std::int64_t>(0, creditNs_ + (end - passBegan) - kRealPassNs);
  std::int64_t passes = creditNs_ / kRealPassNs;
  if (passes >= limit) {
    creditNs_ = 0;
    return limit;
  }
  creditNs_ -= passes * kRealPassNs;
  return passes;
}

void RealClock::waitUntil(std::int64_t deadline) {
  prepareWait();
  for (std::int64_t t = now(); t < deadline; t = now()) {
    timespec ts = timespecOf(std::min(deadline - t, kHookPeriodNs));
    nanosleep(&ts, nullptr);
    maybeRunHooks();
  }
  idleLooks_ = 0;
}

}  // namespace kt7::platform
