#pragma once
// Code page 437 to Unicode, with the graphic forms of the control codes (0x01-0x1F, 0x7F) that
// the PC's text screen shows; 0x00 shows as a space.
#include <cstdint>
#include <string>

namespace kt7::platform {

char32_t cp437ToUnicode(std::uint8_t ch);
// Appends the UTF-8 form of one code page 437 character.
void appendUtf8(std::string& out, std::uint8_t ch);
void appendUtf8(std::string& out, char32_t codepoint);

}  // namespace kt7::platform
