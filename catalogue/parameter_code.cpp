#include "catalogue/parameter_code.h"

#include <cstring>

#include "core/protocol_words.h"
#include "link/command_link.h"

namespace kt7 {

std::uint16_t typeCodeOf(const char* code) {
  return parseDigits(code, 2, 16);
}

std::uint16_t sectorCountOf(const char* code) {
  return parseDigits(code + 6, 2, 16);
}

std::int32_t deviceSizeOf(const char* code) {
  return static_cast<std::int32_t>(1024u << parseDigits(code + 1, 1, 16));
}

bool isWordCode(const char* code) {
  return code[13] == 'w';
}

bool isErasableType(std::uint16_t typeCode, char flag) {
  return (typeCode & 0xF0) >= 0xA0 || flag == '@';
}

bool isErasableCode(const char* code) {
  return isErasableType(typeCodeOf(code), code[19]);
}

bool needsUpload(const char* code) {
  return std::strlen(code) > 20 && code[20] == protocol::kUploadFollows;
}

}  // namespace kt7
