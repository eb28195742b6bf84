/*
 * Waits for received bytes by polling the line within a pass budget or up to a deadline, and
 * throws out of the wait once termination is signalled.
 */
#include "ops/engine_waits.h"

#include "core/kt7.h"
#include "link/line_wait.h"
#include "link/serial_port.h"
#include "platform/signals.h"

namespace kt7 {

void enginePass() {
  platform::throwIfTerminated();
}

namespace {
// One look: a byte waits, or none can come any more (the line hung up).
bool byteOrHangUp(Kt7& kt) {
  enginePass();
  return rxCount(kt) != 0 || lineHungUp(kt);
}
}  // namespace

bool pollForByte(Kt7& kt, std::uint32_t& budget) {
  std::int64_t left = budget;
  bool done = pollLine(
      kt, [&] { return byteOrHangUp(kt); }, left);
  budget = static_cast<std::uint32_t>(left);
  // A hang-up ends the poll too, so the receive level decides whether a byte came.
  return done && kt.serial.RxLevel != 0;
}

bool drainUntilQuiet(Kt7& kt, std::uint32_t quiet, long limit, long* dropped) {
  for (long n = 0; n <= limit; ++n) {
    // pollForByte writes back what is left, so each dropped byte starts a fresh quiet budget.
    std::uint32_t wait = quiet;
    if (dropped) *dropped = n;
    if (!pollForByte(kt, wait)) return true;
    rxGet(kt);
  }
  return false;
}

bool waitForByteUntil(Kt7& kt, std::int64_t deadline) {
  std::int64_t unlimited = kNoPassLimit;
  return pollLine(
             kt, [&] { return byteOrHangUp(kt); }, unlimited, deadline) &&
         kt.serial.RxLevel != 0;
}

}  // namespace kt7
