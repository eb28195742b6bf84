#pragma once
// The positions of a ParameterCode that the program itself reads; the rest is only passed on to
// the programmer.
#include <cstdint>

namespace kt7 {

// Where the program reads a code: one place for the accessors below, the selection and the reader
// of the user device file.
inline constexpr int kTypeCodePosition = 0;     // two hexadecimal digits: DeviceTypeCode
inline constexpr int kSizeDigitPosition = 1;    // the size digit, also the type code's low digit
inline constexpr int kVppLetterPosition = 2;    // the programming voltage's letter
inline constexpr int kVccLetterPosition = 3;    // the supply voltage's letter
inline constexpr int kSectorCountPosition = 6;  // two hexadecimal digits: SectorCount
inline constexpr int kWidthPosition = 13;       // "w" for a 16-bit device
inline constexpr int kVerifyPosition = 16;      // three verify-voltage letters
inline constexpr int kFlagPosition = 19;        // DeviceFlagChar
inline constexpr int kUploadPosition = 20;      // the optional 21st character

// DeviceTypeCode: positions 0-1 as two hexadecimal digits.
std::uint16_t typeCodeOf(const char* code);
// SectorCount: positions 6-7 as two hexadecimal digits.
std::uint16_t sectorCountOf(const char* code);
// Bytes the device holds: 2^d x 1,024 for the size digit d at position 1.
std::int32_t deviceSizeOf(const char* code);
// "w" at position 13: a 16-bit device.
bool isWordCode(const char* code);
// The erase command is offered: a type code of 0xA0 and above, or the flag "@" (position 19 of
// the code, DeviceFlagChar once it is set up). The one rule the program has for it.
bool isErasableType(std::uint16_t typeCode, char flag);
// The same for a whole code.
bool isErasableCode(const char* code);
// A 21st character "&": a device-side program follows a successful set-up.
bool needsUpload(const char* code);

}  // namespace kt7
