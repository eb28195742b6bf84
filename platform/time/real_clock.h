#pragma once
// Monotonic wall-clock time. A polling loop does not spin: at the end of an idle pass the clock
// waits in poll(2) until input arrives on a source's descriptor, a source's next event (the
// serial line's output queue running low, the simulated wire's next change), the pass's
// deadline, or the end of its budget. The wait then counts as the passes of kRealPassNs that
// fit in its time, so that a budget of passes (and the delay calibrated in them) lasts as long
// as the same budget would on the PC, however long each real look takes.
#include "platform/time/clock.h"

namespace kt7::platform {

// What an idle pass stands for in real time: one look of the PC's polling loops, the same as in
// virtual time, so that the calibration finds its 600 passes per delay unit on any machine.
inline constexpr std::int64_t kRealPassNs = kVirtualPollNs;

class RealClock final : public Clock {
 public:
  std::int64_t now() override;
  void poll(bool idle) override;
  void compute(std::int64_t) override { idleLooks_ = 0; }
  void waitUntil(std::int64_t deadline) override;
  std::int64_t skipIdlePasses(std::int64_t passNs, std::int64_t limit,
                              std::int64_t deadline) override;
  bool isVirtual() const override { return false; }
  // How often a run of idle looks that no wait ended made the clock sleep (see real_clock.cpp).
  std::int64_t guardSleeps() const { return guardSleeps_; }

 private:
  void maybeRunHooks();
  // Waits until `until` or until a source's descriptor is readable (watched from `since`).
  void waitForInput(std::int64_t since, std::int64_t until);

  std::int64_t lastHooks_ = 0;
  int idleLooks_ = 0;  // idle looks in a row, since the last wait, work or busy look
  std::int64_t guardSleeps_ = 0;
  std::int64_t creditNs_ = 0;  // waited time not yet counted as passes
  bool slackLowered_ = false;
};

}  // namespace kt7::platform
