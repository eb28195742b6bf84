#pragma once
// The PC's timer: a monotonic clock in nanoseconds, real or virtual.
#include <algorithm>
#include <cstdint>
#include <functional>
#include <limits>
#include <vector>

namespace kt7::platform {

// One period of the PC's 18.2 Hz timer tick (65,536 / 1,193,182 Hz).
inline constexpr std::int64_t kTickNs = 54'925'494;

// One pass of a polling loop in virtual time: the delay calibration then finds its usual 600.
inline constexpr std::int64_t kVirtualPollNs = 1'830;

// A byte of computation over memory in virtual time, far less than a look at the line.
inline constexpr std::int64_t kVirtualComputeNsPerByte = 1;

// No event due, no deadline.
inline constexpr std::int64_t kNoEvent = std::numeric_limits<std::int64_t>::max();

// Something that changes on its own (the simulated wire, a key script): a virtual wait jumps
// to its next change instead of polling there.
class EventSource {
 public:
  // The clock time of the next change, kNoEvent for none; a past time: one is pending.
  virtual std::int64_t nextEventAt() const = 0;
  // A descriptor readable when new input arrives, or -1; given only when the loop read the
  // input at or after `since`, else an unread ready descriptor would end every wait at once.
  virtual int readableDescriptor(std::int64_t since) const {
    (void)since;
    return -1;
  }
  // The clock is about to wait: what the source holds back goes now (a pass's sent bytes).
  virtual void beforeWait() {}

 protected:
  ~EventSource() = default;
};

class Clock {
 public:
  virtual ~Clock() = default;
  // Monotonic time in nanoseconds.
  virtual std::int64_t now() = 0;
  // One look at the line in a pass; `idle`: it found nothing. A virtual clock advances a look's
  // cost; a real clock does not wait here (the pass waits at its end, in skipIdlePasses).
  virtual void poll(bool idle) = 0;
  // Work over `bytes` bytes between looks: virtual time charges it; real time counts the pass
  // as busy, not idle.
  virtual void compute(std::int64_t bytes) { (void)bytes; }
  // Waits until `deadline`; a virtual clock jumps there.
  virtual void waitUntil(std::int64_t deadline) = 0;
  virtual bool isVirtual() const = 0;

  // Skips up to `limit` idle passes of `passNs` that could see nothing new (none past the next
  // event or at `deadline`); returns how many. A virtual clock jumps; a real clock waits for
  // input, the event, the deadline or `limit` passes' time, and counts the passes that fit.
  virtual std::int64_t skipIdlePasses(std::int64_t passNs, std::int64_t limit,
                                      std::int64_t deadline) = 0;

  // Work to do whenever the program idles (the terminal redraws its screen, reads its keys).
  void onIdle(std::function<void()> hook) { idleHooks_.push_back(std::move(hook)); }

  // A source of events registers itself for its lifetime and removes itself before it dies.
  void addEventSource(EventSource& source) { sources_.push_back(&source); }
  void removeEventSource(const EventSource& source) {
    sources_.erase(std::remove(sources_.begin(), sources_.end(), &source), sources_.end());
  }
  // The earliest next event of all sources that is due after `after`; kNoEvent when none is.
  // A source whose next event was already due by then and is still pending is one the waiting
  // loop does not look at (it would have taken the event), so it bounds nothing.
  std::int64_t nextEvent(std::int64_t after = std::numeric_limits<std::int64_t>::min()) const {
    std::int64_t next = kNoEvent;
    for (const EventSource* s : sources_) {
      std::int64_t at = s->nextEventAt();
      if (at > after) next = std::min(next, at);
    }
    return next;
  }

 protected:
  const std::vector<EventSource*>& eventSources() const { return sources_; }
  // Every source's beforeWait, once a wait is certain.
  void prepareWait() {
    for (EventSource* s : sources_) s->beforeWait();
  }
  void runIdleHooks() {
    for (auto& hook : idleHooks_) hook();
  }

 private:
  std::vector<std::function<void()>> idleHooks_;
  std::vector<EventSource*> sources_;
};

}  // namespace kt7::platform
