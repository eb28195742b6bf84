#pragma once
// The positions of a ParameterCode that the program itself reads; the rest is only passed on to
// the programmer.
#include <cstdint>

namespace kt7 {

// DeviceTypeCode: positions 0-1 as two hexadecimal digits.
std::uint16_t typeCodeOf(const char* code);
// SectorCount: positions 6-7 as two hexadecimal digits.
std::uint16_t sectorCountOf(const char* code);
// Bytes the device holds: 2^d x 1,024 for the size digit d at position 1.
std::int32_t deviceSizeOf(const char* code);
// "w" at position 13: a 16-bit device.
bool isWordCode(const char* code);
// The erase command is offered: a type code of 0xA0 and above, or the flag "@" at position 19.
bool isErasableCode(const char* code);
// A 21st character "&": a device-side program follows a successful set-up.
bool needsUpload(const char* code);

}  // namespace kt7
