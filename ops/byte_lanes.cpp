#include "ops/byte_lanes.h"

#include "core/device_state.h"

namespace kt7 {

LaneWalk laneWalk(const DeviceState& s, std::int64_t start, std::int64_t end,
                  std::int64_t bufferStart) {
  LaneWalk walk;
  const std::int64_t width = s.WordDevice + 1;
  walk.busSize = s.BusSize;
  walk.wordDevice = s.WordDevice != 0;
  walk.first = bufferStart + width * s.RomNumber;
  walk.last = walk.first + (end - start) * s.BusSize / width;
  if (walk.wordDevice && s.BusSize == 4) walk.last -= 1;
  return walk;
}

}  // namespace kt7
