#include "link/line_wait.h"

#include "app/kt7.h"
#include "link/serial_port.h"
#include "link/tick_counter.h"

namespace kt7 {
namespace {

// The clock time at which a tick count started now first exceeds `limit`.
std::int64_t tickDeadline(Kt7& kt, int limit) {
  return kt.ticks.startedAt + (static_cast<std::int64_t>(limit) + 1) * platform::kTickNs;
}

}  // namespace

LinePasses::LinePasses(Kt7& kt) : kt_(kt) {
  begin();
}

void LinePasses::begin() {
  passStart_ = kt_.pc.clock.now();
  eventAtStart_ = kt_.pc.clock.nextEvent();
}

std::int64_t LinePasses::idle(std::int64_t limit, std::int64_t deadline) {
  platform::Clock& clock = kt_.pc.clock;
  // Only a pass during which nothing changed tells what the next ones will see and cost: the
  // loop then takes the same way through each of them until the next event.
  std::int64_t skipped = 0;
  if (eventAtStart_ >= clock.now())
    skipped = clock.skipIdlePasses(clock.now() - passStart_, limit, deadline);
  begin();
  return skipped;
}

void LinePasses::busy() {
  begin();
}

bool awaitRingByte(Kt7& kt, std::int32_t& budget) {
  LinePasses passes(kt);
  while (budget > 0) {
    if (rxCount(kt) != 0) return true;
    --budget;
    budget -= static_cast<std::int32_t>(passes.idle(budget));
  }
  return false;
}

bool awaitRingByteTicks(Kt7& kt, int limit) {
  startTicks(kt);
  std::int64_t deadline = tickDeadline(kt, limit);
  LinePasses passes(kt);
  while (rxCount(kt) == 0) {
    if (tickCount(kt) > limit) {
      stopTicks(kt);
      return false;
    }
    passes.idle(kNoPassLimit, deadline);
  }
  stopTicks(kt);
  return true;
}

bool awaitRingByteCarrier(Kt7& kt) {
  LinePasses passes(kt);
  while (rxCount(kt) == 0) {
    if (!carrierPresent(kt)) return false;
    passes.idle();
  }
  return true;
}

bool awaitTransmitRoom(Kt7& kt, int limit) {
  startTicks(kt);
  std::int64_t deadline = tickDeadline(kt, limit);
  LinePasses passes(kt);
  for (;;) {
    if (readLineStatus(kt) & kLsrTransmitHoldingEmpty) {
      stopTicks(kt);
      return true;
    }
    if (tickCount(kt) > limit) {
      stopTicks(kt);
      return false;
    }
    passes.idle(kNoPassLimit, deadline);
  }
}

bool awaitTransmitterEmpty(Kt7& kt, int ticks) {
  startTicks(kt);
  std::int64_t deadline = kt.ticks.startedAt + ticks * platform::kTickNs;
  LinePasses passes(kt);
  bool empty = false;
  while (!(empty = transmitterEmpty(kt) != 0) && tickCount(kt) < ticks)
    passes.idle(kNoPassLimit, deadline);
  stopTicks(kt);
  return empty;
}

void pollRing(Kt7& kt, std::uint32_t count) {
  LinePasses passes(kt);
  for (std::uint32_t left = count; left > 0;) {
    rxCount(kt);
    --left;
    left -= static_cast<std::uint32_t>(passes.idle(left));
  }
}

std::int32_t countRingPolls(Kt7& kt, int ticks) {
  startTicks(kt);
  std::int64_t deadline = kt.ticks.startedAt + ticks * platform::kTickNs;
  LinePasses passes(kt);
  std::int32_t count = 0;
  while (tickCount(kt) < ticks) {
    rxCount(kt);
    count += 1;
    count += static_cast<std::int32_t>(passes.idle(kNoPassLimit, deadline));
  }
  stopTicks(kt);
  return count;
}

}  // namespace kt7
