#include "production/verify_diff.h"

#include <cstdio>
#include <ostream>

#include "buffer/buffer_store.h"
#include "core/kt7.h"
#include "ops/byte_lanes.h"
#include "ops/chip_readback.h"

namespace kt7 {
namespace {

constexpr std::size_t kShownDifferences = 20;

}  // namespace

bool findDifferences(Kt7& kt, const ChipStep& verify, std::vector<ByteDifference>& found) {
  found.clear();
  std::vector<std::uint8_t> chip;
  bool complete = readChipBack(kt, verify.start, verify.end, chip) == 0;
  std::int64_t end = verify.end;
  if (kt.state.WordDevice) end |= 1;
  const LaneWalk walk = laneWalk(kt.state, verify.start, end, verify.bufferStart);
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
