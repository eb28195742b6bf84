#include "ops/engine_waits.h"

#include "core/kt7.h"
#include "link/line_wait.h"
#include "link/serial_port.h"
#include "platform/signals.h"

namespace kt7 {

void enginePass() {
  platform::throwIfTerminated();
}

bool pollForByte(Kt7& kt, std::uint32_t& budget) {
  std::int64_t left = budget;
  bool byte = pollLine(
      kt,
      [&] {
        enginePass();
        return rxCount(kt) != 0;
      },
      left);
  budget = static_cast<std::uint32_t>(left);
  return byte;
}

bool waitForByteUntil(Kt7& kt, std::int64_t deadline) {
  std::int64_t unlimited = kNoPassLimit;
  return pollLine(
      kt,
      [&] {
        enginePass();
        return rxCount(kt) != 0;
      },
      unlimited, deadline);
}

}  // namespace kt7
