#pragma once
// The programmer's speed codes paired with the PC's UART divisors, 9,600 to 115,200 bits per
// second. Row 0 is the one in use; the link recovery and the read engine fall back to its
// first entry.
#include <cstdint>

namespace kt7 {

struct SpeedEntry {
  std::int16_t code;     // the programmer's speed code, sent as two hexadecimal digits
  std::int16_t divisor;  // the PC's divisor: 115,200 / divisor bits per second
};

inline constexpr int kSpeedRows = 1;
inline constexpr int kSpeedEntries = 10;

inline constexpr SpeedEntry kSpeedTable[kSpeedRows][kSpeedEntries] = {
    {{0x1F, 12}, {0x0F, 6}, {0x07, 3}, {0x05, 2}, {0x02, 1}},
};

inline const SpeedEntry& speedEntry(int row, int index) {
  return kSpeedTable[row][index];
}

}  // namespace kt7
