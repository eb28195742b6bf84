#pragma once
// The waits that poll the line. Every wait of the link and the engines is a loop of passes, each
// a few looks at the line (one poll each); its budget is counted in passes or given as a tick
// deadline. In virtual time the passes that could see nothing new (no event due on the wire or
// in the key script before they end, no deadline reached) are not made one by one: the clock
// jumps over them at the cost of the idle pass before them, and they count as made. A budget of
// N passes thus lasts exactly as long as N passes would, and ends the same way. In real time an
// idle pass ends in a wait (until input, the line's next change or the deadline) that counts as
// the passes that fit in its time, so that the budget lasts its time there too.
#include <cstdint>
#include <limits>

#include "platform/clock.h"

namespace kt7 {

struct Kt7;

inline constexpr std::int64_t kNoPassLimit = std::numeric_limits<std::int64_t>::max();

// The passes of one polling loop, for loops of their own shape (the CTS-paced senders): call
// idle() at the end of a pass that found nothing to do, busy() after one that acted.
class LinePasses {
 public:
  explicit LinePasses(Kt7& kt);
  // Ends an idle pass and skips the idle passes after it that could see nothing new: at most
  // `limit`, none ending at or after the clock time `deadline`. Returns how many it skipped
  // (in real time: how many the wait at its end stands for).
  std::int64_t idle(std::int64_t limit = kNoPassLimit, std::int64_t deadline = platform::kNoEvent);
  // Ends a pass that acted: the next idle pass is measured from here.
  void busy();

 private:
  void begin();

  Kt7& kt_;
  std::int64_t passStart_ = 0;
  std::int64_t eventAtStart_ = 0;  // the first event due after the pass began
};

// The clock of the program instance (for the waits written here as templates).
platform::Clock& clockOf(Kt7& kt);
// The clock time at which the tick count of the running startTicks first exceeds `limit`: the
// deadline of a wait of "more than `limit` ticks".
std::int64_t tickDeadline(Kt7& kt, int limit);

// The general wait. Makes passes of `look` (one or a few looks at the line; true when the wait
// is over) until `look` returns true (the result is then true), `budget` passes have found
// nothing (each counts one off; `budget` is left as it ends), or a pass ends at or after the
// clock time `deadline`.
template <class Look>
bool pollLine(Kt7& kt, Look&& look, std::int64_t& budget,
              std::int64_t deadline = platform::kNoEvent) {
  LinePasses passes(kt);
  while (budget > 0) {
    if (look()) return true;
    --budget;
    if (clockOf(kt).now() >= deadline) return false;
    budget -= passes.idle(budget, deadline);
  }
  return false;
}

// The waits of the link and the engines, all made with pollLine. Each also ends at once when the
// line hangs up, since nothing can come or go on it any more:
// Polls the ring until a byte is waiting, one count of `budget` for every empty look (the
// BusyCounter waits): true with the byte still in the ring, false once `budget` is 0.
bool awaitRingByte(Kt7& kt, std::int32_t& budget);
// Polls the ring until a byte is waiting or the tick count exceeds `limit` (counted from now,
// with startTicks and stopTicks around the wait): true with a byte.
bool awaitRingByteTicks(Kt7& kt, int limit);
// Polls the ring until a byte is waiting (true) or the carrier is lost (false); no time limit.
bool awaitRingByteCarrier(Kt7& kt);
// Polls the line status until the transmit holding register is empty (true) or the tick count
// exceeds `limit` (false).
bool awaitTransmitRoom(Kt7& kt, int limit);
// Polls until everything has been sent (true) or `ticks` ticks have passed (false).
bool awaitTransmitterEmpty(Kt7& kt, int ticks);
// `passes` polls of the ring whose answers are not looked at (the calibrated delay).
void pollRing(Kt7& kt, std::uint32_t passes);
// Polls of the ring until the tick count reaches `ticks`: how many were made (the calibration).
std::int32_t countRingPolls(Kt7& kt, int ticks);

}  // namespace kt7
