#pragma once
// One asynchronous character on the line: its ten bits (start, eight data bits, stop) and its
// duration at a given speed.
#include <cstdint>

namespace kt7::sim {

// Speeds are divisors of 115,200 bits per second, as the PC's UART counts them.
inline constexpr std::uint16_t kPowerOnDivisor = 12;  // 9,600 bits per second

// Bit 0 is the start bit (0), bits 1-8 the data bits from the lowest, bit 9 the stop bit (1).
inline constexpr std::uint16_t frameOf(std::uint8_t byte) {
  return static_cast<std::uint16_t>((byte << 1) | 0x200);
}

// Nanoseconds of `bits` bit times at 115,200 / divisor bits per second.
inline constexpr std::int64_t bitsNs(std::int64_t bits, std::uint16_t divisor) {
  return (bits * divisor * 1'000'000'000 + 57'600) / 115'200;
}

// One character: ten bit times.
inline constexpr std::int64_t frameNs(std::uint16_t divisor) {
  return bitsNs(10, divisor);
}

}  // namespace kt7::sim
