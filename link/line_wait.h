#pragma once
// The waits that poll the line: loops of passes, a few looks each, with a budget in passes or a
// tick deadline. Idle passes that could see nothing new are skipped by the clock and still
// counted, so a budget of N passes lasts as long as N passes, in virtual and real time alike.
#include <cstdint>
#include <limits>

#include "platform/time/clock.h"

namespace kt7 {

struct LinkContext;

inline constexpr std::int64_t kNoPassLimit = std::numeric_limits<std::int64_t>::max();

// The passes of one polling loop, for loops of their own shape (the CTS-paced senders): call
// idle() at the end of a pass that found nothing to do, busy() after one that acted.
class LinePasses {
 public:
  explicit LinePasses(LinkContext& kt);
  // Ends an idle pass and skips the idle passes after it that could see nothing new: at most
  // `limit`, none ending at or after the clock time `deadline`. Returns how many it skipped
  // (in real time: how many the wait at its end stands for).
  std::int64_t idle(std::int64_t limit = kNoPassLimit, std::int64_t deadline = platform::kNoEvent);
  // Ends a pass that acted: the next idle pass is measured from here.
  void busy();

 private:
  void begin();

  LinkContext& kt_;
  std::int64_t passStart_ = 0;
  std::int64_t eventAtStart_ = 0;  // the first event due after the pass began
};

// The clock of the link's context (for the waits written here as templates).
platform::Clock& clockOf(LinkContext& kt);
// The clock time at which the tick count of the running startTicks first exceeds `limit`: the
// deadline of a wait of "more than `limit` ticks".
std::int64_t tickDeadline(LinkContext& kt, int limit);

// The general wait. Makes passes of `look` (one or a few looks at the line; true when the wait
// is over) until `look` returns true (the result is then true), `budget` passes have found
// nothing (each counts one off; `budget` is left as it ends), or a pass ends at or after the
// clock time `deadline`.
template <class Look>
bool pollLine(LinkContext& kt, Look&& look, std::int64_t& budget,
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
bool awaitRingByte(LinkContext& kt, std::int32_t& budget);
// Polls the ring until a byte is waiting or the tick count exceeds `limit` (counted from now,
// with startTicks and stopTicks around the wait): true with a byte.
bool awaitRingByteTicks(LinkContext& kt, int limit);
// Polls the ring until a byte is waiting (true) or the carrier is lost (false); no time limit.
bool awaitRingByteCarrier(LinkContext& kt);
// Polls the line status until the transmit holding register is empty (true) or the tick count
// exceeds `limit` (false).
bool awaitTransmitRoom(LinkContext& kt, int limit);
// Polls until everything has been sent (true) or `ticks` ticks have passed (false).
bool awaitTransmitterEmpty(LinkContext& kt, int ticks);
// `passes` polls of the ring whose answers are not looked at (the calibrated delay).
void pollRing(LinkContext& kt, std::uint32_t passes);
// Polls of the ring until the tick count reaches `ticks`: how many were made (the calibration).
std::int32_t countRingPolls(LinkContext& kt, int ticks);

}  // namespace kt7
