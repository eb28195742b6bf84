#pragma once
// Where a device's bytes lie in the buffer when the device is one lane of a wider target bus:
// BusSize bytes per bus word, the device WordDevice + 1 bytes wide, RomNumber its lane. The
// chip engines walk an operation's bytes with these.
#include <cstdint>

namespace kt7 {

struct AppState;

// The buffer address of an operation's first device byte, for the buffer start `bufferStart`.
std::int32_t firstLaneAddress(const AppState& s, std::int32_t bufferStart);
// The buffer address of the device byte after the one at `address`: BusSize on for a byte-wide
// device; for a word device 1 on from an even address, BusSize - 1 on from an odd one.
std::int32_t nextLaneAddress(const AppState& s, std::int32_t address);
// The buffer address of device byte `i` of an operation (counted from its start) for an even
// `bufferStart`: the same address the walk with nextLaneAddress reaches.
std::int32_t laneAddress(const AppState& s, std::int32_t bufferStart, std::int32_t i);

}  // namespace kt7
