#include "link/line_wait.h"

#include "core/kt7.h"
#include "link/serial_port.h"
#include "link/tick_counter.h"

namespace kt7 {

std::int64_t tickDeadline(Kt7& kt, int limit) {
  return kt.ticks.startedAt + (static_cast<std::int64_t>(limit) + 1) * platform::kTickNs;
}

LinePasses::LinePasses(Kt7& kt) : kt_(kt) {
  begin();
}

void LinePasses::begin() {
  passStart_ = kt_.pc.clock.now();
  eventAtStart_ = kt_.pc.clock.nextEvent(passStart_);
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

platform::Clock& clockOf(Kt7& kt) {
  return kt.pc.clock;
}

// One look at the ring: true when a byte waits or none can come any more (the line hung up).
bool ringByteOrHangUp(Kt7& kt) {
  return rxCount(kt) != 0 || lineHungUp(kt);
}

bool awaitRingByte(Kt7& kt, std::int32_t& budget) {
  std::int64_t left = budget;
  bool done = pollLine(
      kt, [&] { return ringByteOrHangUp(kt); }, left);
  budget = static_cast<std::int32_t>(left);
  return done && kt.serial.RxLevel != 0;
}

// A wait of at most `limit` ticks with startTicks and stopTicks around it, as the callers count.
template <class Look>
bool pollTicks(Kt7& kt, Look&& look, int limit) {
  startTicks(kt);
  std::int64_t unlimited = kNoPassLimit;
  bool done = pollLine(kt, look, unlimited, tickDeadline(kt, limit));
  stopTicks(kt);
  return done;
}

bool awaitRingByteTicks(Kt7& kt, int limit) {
  return pollTicks(
             kt, [&] { return ringByteOrHangUp(kt); }, limit) &&
         kt.serial.RxLevel != 0;
}

bool awaitRingByteCarrier(Kt7& kt) {
  bool lost = false;
  std::int64_t unlimited = kNoPassLimit;
  pollLine(
      kt,
      [&] {
        if (rxCount(kt) != 0) return true;
        lost = !carrierPresent(kt);
        return lost;
      },
      unlimited);
  return !lost;
}

bool awaitTransmitRoom(Kt7& kt, int limit) {
  // A line that has hung up takes nothing more: the wait fails at once.
  return pollTicks(
             kt,
             [&] { return (readLineStatus(kt) & kLsrTransmitHoldingEmpty) != 0 || lineHungUp(kt); },
             limit) &&
         !lineHungUp(kt);
}

bool awaitTransmitterEmpty(Kt7& kt, int ticks) {
  // "Until `ticks` ticks have passed" is "while no more than ticks - 1".
  return pollTicks(
      kt, [&] { return transmitterEmpty(kt) != 0 || lineHungUp(kt); }, ticks - 1);
}

void pollRing(Kt7& kt, std::uint32_t count) {
  std::int64_t left = count;
  pollLine(
      kt,
      [&] {
        rxCount(kt);
        return false;
      },
      left);
}

std::int32_t countRingPolls(Kt7& kt, int ticks) {
  std::int64_t left = kNoPassLimit;
  startTicks(kt);
  pollLine(
      kt,
      [&] {
        rxCount(kt);
        return false;
      },
      left, tickDeadline(kt, ticks - 1));
  stopTicks(kt);
  return static_cast<std::int32_t>(kNoPassLimit - left);
}

}  // namespace kt7
