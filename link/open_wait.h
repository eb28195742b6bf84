#pragma once
// Waits that have no time limit of their own (a programmer's final letter, clear-to-send while
// the carrier is present). They also end when the operator presses Esc and, in a run where no
// key can come, after a silence of the programmer (300 s; KT7_SILENCE=SECONDS sets it), so that
// nothing hangs for ever while slow chips still get all the time they need. The caller runs the
// link recovery and fails the operation, as for a broken link.
#include <cstdint>

namespace kt7 {

struct LinkContext;

inline constexpr std::int64_t kDefaultSilenceNs = 300'000'000'000;

struct OpenWait {
  std::int64_t quietSince = 0;   // clock time of the last byte either way
  bool active = false;           // a byte has gone either way since quietSince was taken
  std::int64_t nextKeyLook = 0;  // keys are looked at 50 times a second (10 when none can come)
  std::int64_t silenceNs = kDefaultSilenceNs;
};

// Starts the wait now.
void beginOpenWait(LinkContext& kt, OpenWait& wait);
// A byte came from the programmer or went to it: the silence starts again.
void openWaitActivity(LinkContext& kt, OpenWait& wait);
// One pass of the wait that found nothing to do: true when the wait must end (a hang-up, seen
// at once; carrier lost, Esc, or the silence limit with no key source, seen at the wait's looks).
// Other keys pressed meanwhile are dropped.
bool openWaitEnds(LinkContext& kt, OpenWait& wait);
// The silence limit of a run without keys: KT7_SILENCE seconds when it is a positive number.
std::int64_t silenceLimitNs(LinkContext& kt);

}  // namespace kt7
