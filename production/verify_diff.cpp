#include "production/verify_diff.h"

#include <cstdio>
#include <ostream>

#include "buffer/buffer_store.h"
#include "core/kt7.h"
#include "core/ticks.h"
#include "link/command_link.h"
#include "link/line_wait.h"
#include "link/serial_port.h"
#include "ops/byte_lanes.h"
#include "ops/chip_readback.h"

namespace kt7 {
namespace {

constexpr std::size_t kShownDifferences = 20;

// The read-back may begin only on a settled line. The verify's data bytes that were still
// queued behind the programmer's "N" reach it after its verdict, and it drops them as long as
// they keep coming, a command among them too. So: everything sent, nothing heard for a while
// (what came meanwhile discarded), and a ping answered. False when the line never settles.
bool settleLine(Kt7& kt) {
  constexpr int kDrainTries = 30;  // of a second each: a full queue at 9,600 bits per second
  constexpr int kQuietTicks = 3, kMostTicks = 90, kPings = 3;
  for (int i = 0; i < kDrainTries && !awaitTransmitterEmpty(kt, 18); ++i) {
  }
  for (int ping = 0; ping < kPings; ++ping) {
    int quiet = 0;
    for (int t = 0; t < kMostTicks && quiet < kQuietTicks; ++t) {
      waitTicks(kt, 1);
      if (rxCount(kt) == 0) {
        ++quiet;
        continue;
      }
      quiet = 0;
      while (rxCount(kt) != 0) rxGet(kt);
    }
    if (quiet < kQuietTicks) return false;
    switch (greetProgrammer(kt, {.ackAlone = true})) {
      case Greeting::kAcknowledged:
        return true;
      case Greeting::kNotSent:
        return false;
      case Greeting::kNotAcknowledged:
        break;
    }
  }
  return false;
}

}  // namespace

bool findDifferences(Kt7& kt, const ChipStep& verify, std::vector<ByteDifference>& found) {
  found.clear();
  std::vector<std::uint8_t> chip;
  bool complete = settleLine(kt) && readChipBack(kt, verify.start, verify.end, chip) == 0;
  std::int64_t end = verify.end;
  if (kt.device.WordDevice) end |= 1;
  const LaneWalk walk = laneWalk(kt.device, verify.start, end, verify.bufferStart);
  std::int64_t addr = walk.first;
  for (std::size_t i = 0; i < chip.size() && addr <= walk.last;
       ++i, addr = nextLaneAddress(walk, addr)) {
    std::uint8_t wanted = 0;
    readBufferBytes(kt, addr, &wanted, 1);
    if (wanted == chip[i]) continue;
    found.push_back({verify.start + static_cast<std::int64_t>(i), addr, wanted, chip[i],
                     (wanted & ~chip[i]) != 0});
  }
  return complete;
}

void reportDifferences(Kt7& kt, const ChipStep& verify, const std::vector<ByteDifference>& found,
                       bool complete) {
  char line[160];
  std::snprintf(line, sizeof line, "kt7: VERIFY %06X-%06X: %zu byte%s differ%s%s\n",
                static_cast<unsigned>(verify.start), static_cast<unsigned>(verify.end),
                found.size(), found.size() == 1 ? "" : "s", found.size() == 1 ? "s" : "",
                complete ? "" : " (the read-back stopped early)");
  kt.pc.err << line;
  for (std::size_t i = 0; i < found.size() && i < kShownDifferences; ++i) {
    const ByteDifference& d = found[i];
    std::snprintf(line, sizeof line, "kt7:   %06X buffer %02X chip %02X%s\n",
                  static_cast<unsigned>(d.deviceAddress), d.buffer, d.chip,
                  d.needsErase ? " (a 0 where a 1 is wanted: only an erase mends it)" : "");
    kt.pc.err << line;
  }
  if (found.size() > kShownDifferences)
    kt.pc.err << "kt7:   ... and " << found.size() - kShownDifferences << " more\n";
}

}  // namespace kt7
