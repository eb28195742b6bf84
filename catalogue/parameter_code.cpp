#include "catalogue/parameter_code.h"

#include <cstring>

#include "core/protocol_words.h"
#include "link/command_link.h"

namespace kt7 {

std::uint16_t typeCodeOf(const char* code) {
  return parseDigits(code + kTypeCodePosition, 2, 16);
}

std::uint16_t sectorCountOf(const char* code) {
  return parseDigits(code + kSectorCountPosition, 2, 16);
}

std::int32_t deviceSizeOf(const char* code) {
  return static_cast<std::int32_t>(1024u << parseDigits(code + kSizeDigitPosition, 1, 16));
}

bool isWordCode(const char* code) {
  return code[kWidthPosition] == 'w';
}

bool isErasableType(std::uint16_t typeCode, char flag) {
  return (typeCode & 0xF0) >= 0xA0 || flag == '@';
}

bool isErasableCode(const char* code) {
  return isErasableType(typeCodeOf(code), code[kFlagPosition]);
}

bool needsUpload(const char* code) {
  return std::strlen(code) > kUploadPosition && code[kUploadPosition] == protocol::kUploadFollows;
}

}  // namespace kt7
