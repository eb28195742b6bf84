#pragma once
// A deterministic clock that moves only when the program waits or polls.
#include "platform/clock.h"

namespace kt7::platform {

class VirtualClock final : public Clock {
 public:
  std::int64_t now() override { return now_; }
  void poll(bool idle) override;
  void waitUntil(std::int64_t deadline) override;
  bool isVirtual() const override { return true; }
  // Moves time forward by `ns` (a wait of the harness or of the operator).
  void advance(std::int64_t ns);

 private:
  std::int64_t now_ = 0;
  int idleCount_ = 0;
};

}  // namespace kt7::platform
