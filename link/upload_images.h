#pragma once
// The four device-side program images that some algorithms need in the programmer, chosen by
// the DeviceTypeCode of the device being set up.
#include <cstdint>

namespace kt7 {

struct UploadImage {
  std::int16_t selector;      // the DeviceTypeCode that asks for it
  const char* header;         // "$", N as four hexadecimal digits, then two equal byte values
  const std::uint8_t* bytes;  // N + 1 bytes, sent from the first
  int size;                   // N + 1
};

// The image for a selector, or nullptr for a type code that has none.
const UploadImage* uploadImageFor(std::int16_t selector);

}  // namespace kt7
