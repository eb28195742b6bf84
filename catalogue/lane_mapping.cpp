#include "catalogue/lane_mapping.h"

#include "core/app_state.h"

namespace kt7 {

std::int32_t firstLaneAddress(const AppState& s, std::int32_t bufferStart) {
  return bufferStart + (s.WordDevice + 1) * s.RomNumber;
}

std::int32_t nextLaneAddress(const AppState& s, std::int32_t address) {
  if (s.WordDevice == 0) return address + s.BusSize;
  return address + ((address & 1) == 0 ? 1 : s.BusSize - 1);
}

std::int32_t laneAddress(const AppState& s, std::int32_t bufferStart, std::int32_t i) {
  const std::int32_t width = s.WordDevice + 1;
  return firstLaneAddress(s, bufferStart) + (i / width) * s.BusSize + i % width;
}

}  // namespace kt7
