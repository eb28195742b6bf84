#pragma once
// The PC's timer: a monotonic clock in nanoseconds, real or virtual.
#include <cstdint>
#include <functional>
#include <vector>

namespace kt7::platform {

// One period of the PC's 18.2 Hz timer tick (65,536 / 1,193,182 Hz).
inline constexpr std::int64_t kTickNs = 54'925'494;

// What one pass of a polling loop costs in virtual time: about what it cost on the PC the
// program was first written for, so that the delay calibration finds its usual 600 passes.
inline constexpr std::int64_t kVirtualPollNs = 1'831;

class Clock {
 public:
  virtual ~Clock() = default;
  // Monotonic time in nanoseconds.
  virtual std::int64_t now() = 0;
  // One pass of a polling loop. `idle` says the pass found nothing to do: a real clock may then
  // block briefly (until an input source is ready, a fraction of a millisecond at most), so that
  // no wait burns a core. A virtual clock advances by one pass's cost either way.
  virtual void poll(bool idle) = 0;
  // Waits until `deadline`; a virtual clock jumps there.
  virtual void waitUntil(std::int64_t deadline) = 0;
  virtual bool isVirtual() const = 0;

  // Work to do whenever the program idles (the terminal redraws its screen, reads its keys).
  void onIdle(std::function<void()> hook) { idleHooks_.push_back(std::move(hook)); }

 protected:
  void runIdleHooks() {
    for (auto& hook : idleHooks_) hook();
  }

 private:
  std::vector<std::function<void()>> idleHooks_;
};

}  // namespace kt7::platform
