#pragma once
// Where a device's bytes lie in the buffer's image of the target bus: `WordDevice` + 1 bytes of
// every bus word of `BusSize` bytes, at the lane of `RomNumber`.
#include <cstdint>

namespace kt7 {

struct DeviceState;

struct LaneWalk {
  std::int64_t first = 0;  // buffer address of the range's first device byte
  std::int64_t last = 0;   // buffer address of its last one
  std::int16_t busSize = 1;
  bool wordDevice = false;
};

// The walk for ROM addresses start to end with bufferStart as ROM address start's buffer
// address for ROM number 0.
LaneWalk laneWalk(const DeviceState& s, std::int64_t start, std::int64_t end,
                  std::int64_t bufferStart);
// The buffer address after `address`: + BusSize for a byte-wide device; for a word device both
// bytes of the word, then on to the same lane of the next bus word.
inline std::int64_t nextLaneAddress(const LaneWalk& walk, std::int64_t address) {
  if (!walk.wordDevice) return address + walk.busSize;
  return (address & 1) == 0 ? address + 1 : address + walk.busSize - 1;
}

}  // namespace kt7
