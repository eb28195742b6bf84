#include "production/programmer_resync.h"

#include <cstdint>
#include <string>

#include "core/kt7.h"
#include "link/command_link.h"
#include "link/serial_port.h"
#include "link/verbose_note.h"
#include "ops/engine_waits.h"

namespace kt7 {
namespace {

// Pings before the station gives up: each drains the answers still coming first, so a few are
// enough for any number of stray lines; a programmer that misses this many is not in step.
constexpr int kResyncTries = 8;
// Quiet is about 110 ms without a byte (delay units of about 1.1 ms): far longer than the
// programmer takes to answer a line, and than a USB adapter holds bytes back.
constexpr std::uint32_t kQuietUnits = 100;
// More than this many bytes without a pause is a programmer that does not stop sending (a stray
// line it took for a read): that try has failed.
constexpr long kDrainLimit = 64L * 1024;

}  // namespace

bool resyncProgrammer(Kt7& kt) {
  const std::uint32_t quiet = static_cast<std::uint32_t>(kt.link.DelayCalibration) * kQuietUnits;
  for (int attempt = 1; attempt <= kResyncTries; ++attempt) {
    if (lineHungUp(kt)) return true;
    const bool drained = drainUntilQuiet(kt, quiet, kDrainLimit);
    // The answer to this ping comes after every answer still owed, as the programmer takes its
    // lines in order; a byte after it belongs to no one.
    if (drained && pingProgrammer(kt) && drainUntilQuiet(kt, quiet, 0)) {
      if (attempt > 1)
        noteVerbose(kt, "after the failed chip the programmer is in step again at ping " +
                            std::to_string(attempt));
      return true;
    }
  }
  return false;
}

}  // namespace kt7
