#pragma once
// The programmer's speed codes paired with the PC's UART divisors, 9,600 to 115,200 bits per
// second. Row 0 is the one in use; the link recovery and the read engine fall back to its
// first entry.
#include <cstdint>

#include "core/protocol_words.h"

namespace kt7 {

struct SpeedEntry {
  std::int16_t code;     // the programmer's speed code, sent as two hexadecimal digits
  std::int16_t divisor;  // the PC's divisor: 115,200 / divisor bits per second
};

inline constexpr int kSpeedRows = 1;
inline constexpr int kSpeedEntries = 10;

inline constexpr SpeedEntry kSpeedTable[kSpeedRows][kSpeedEntries] = {
    {{protocol::kSpeedCode9600, 12},
     {protocol::kSpeedCode19200, 6},
     {protocol::kSpeedCode38400, 3},
     {protocol::kSpeedCode57600, 2},
     {protocol::kSpeedCode115200, 1}},
};

inline const SpeedEntry& speedEntry(int row, int index) {
  return kSpeedTable[row][index];
}

}  // namespace kt7
