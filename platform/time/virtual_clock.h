#pragma once
// A deterministic clock that moves only when the program waits or polls.
#include "platform/time/clock.h"

namespace kt7::platform {

class VirtualClock final : public Clock {
 public:
  std::int64_t now() override { return now_; }
  void poll(bool idle) override;
  void compute(std::int64_t bytes) override {
    if (bytes > 0) now_ += bytes * kVirtualComputeNsPerByte;
  }
  void waitUntil(std::int64_t deadline) override;
  std::int64_t skipIdlePasses(std::int64_t passNs, std::int64_t limit,
                              std::int64_t deadline) override;
  bool isVirtual() const override { return true; }
  // Moves time forward by `ns` (a wait of the harness or of the operator).
  void advance(std::int64_t ns);
  // Jumps over idle passes (the default), or makes every pass one by one: for tests that show
  // the jumps change nothing but the work done.
  void setJumps(bool on) { jumps_ = on; }
  // Passes made one by one so far.
  std::int64_t polls() const { return polls_; }

 private:
  std::int64_t now_ = 0;
  int idleCount_ = 0;
  bool jumps_ = true;
  std::int64_t polls_ = 0;
};

}  // namespace kt7::platform
