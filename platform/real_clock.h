#pragma once
// Monotonic wall-clock time; an idle poll sleeps briefly instead of spinning.
#include "platform/clock.h"

namespace kt7::platform {

class RealClock final : public Clock {
 public:
  std::int64_t now() override;
  void poll(bool idle) override;
  void waitUntil(std::int64_t deadline) override;
  std::int64_t skipIdlePasses(std::int64_t, std::int64_t, std::int64_t) override { return 0; }
  bool isVirtual() const override { return false; }

 private:
  void maybeRunHooks();
  std::int64_t lastHooks_ = 0;
};

}  // namespace kt7::platform
