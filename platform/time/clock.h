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

// What one pass of a polling loop costs in virtual time: about what it cost on the PC the
// program was first written for, so that the delay calibration finds its usual 600 passes.
inline constexpr std::int64_t kVirtualPollNs = 1'830;

// What computation over memory costs in virtual time, a byte: about what adding a buffer's bytes
// costs on a PC of today, so that a loop that computes is not charged as if it looked at the
// line once a byte.
inline constexpr std::int64_t kVirtualComputeNsPerByte = 1;

// No event due, no deadline.
inline constexpr std::int64_t kNoEvent = std::numeric_limits<std::int64_t>::max();

// Something that changes on its own as time passes (the simulated programmer's wire, a script
// of keys): it tells the clock when its next change is due, so that a wait in virtual time can
// jump there instead of polling its way.
class EventSource {
 public:
  // The clock time of the next change; kNoEvent when none is due. A time already past means a
  // change is pending and the next poll will see it.
  virtual std::int64_t nextEventAt() const = 0;
  // A descriptor that turns readable when new input for the waiting loop arrives, or -1. Only
  // a loop that reads the input waits on it: a source gives it when its input was read at or
  // after `since` (the start of the pass that is ending), else a ready descriptor nobody reads
  // would end every wait at once.
  virtual int readableDescriptor(std::int64_t since) const {
    (void)since;
    return -1;
  }
  // The clock is about to wait: what the source holds back for the wait's sake goes now (a line
  // hands the bytes sent in this pass to its device in one go).
  virtual void beforeWait() {}

 protected:
  ~EventSource() = default;
};

class Clock {
 public:
  virtual ~Clock() = default;
  // Monotonic time in nanoseconds.
  virtual std::int64_t now() = 0;
  // One look at the line within a pass of a polling loop; `idle` says it found nothing to do.
  // A virtual clock advances by one look's cost either way; a real clock does not wait here
  // (the pass waits at its end, in skipIdlePasses).
  virtual void poll(bool idle) = 0;
  // Work done over `bytes` bytes of memory between looks (adding up a block of the buffer): a
  // virtual clock charges it kVirtualComputeNsPerByte a byte; a real clock notes that the loop
  // worked, so that nothing of its looks counts as idling.
  virtual void compute(std::int64_t bytes) { (void)bytes; }
  // Waits until `deadline`; a virtual clock jumps there.
  virtual void waitUntil(std::int64_t deadline) = 0;
  virtual bool isVirtual() const = 0;

  // Skips idle passes of a polling loop, each `passNs` long (the last one ended now), that could
  // see nothing new: none of them ends after the next event of any source, none ends at or
  // after `deadline`, and at most `limit` of them. A virtual clock jumps over them and returns how
  // many it skipped. A real clock waits instead, until input arrives, the next event, the
  // deadline or the time of `limit` passes, and returns how many passes its wait stands for, so
  // that a budget counted in passes lasts its time (see real_clock.h).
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
