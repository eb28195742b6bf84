/*
 * Turns the option's text into a SerialNumbering, and later a number into the bytes that this
 * numbering asks for. parseSerialNumbering() checks address, width and format together, and
 * encodeSerial() then takes the width as it stands. Whether a number fits is not known when the
 * option is read, so encodeSerial() tests that for each one.
 */
#include "production/serial_number.h"

#include <charconv>
#include <string_view>

namespace kt7 {
namespace {

struct FormatName {
  const char* name;
  SerialFormat format;
  int maxWidth;  // beyond it the number could not be told apart anyway (64 bits)
};
// 2^64 - 1 has 20 decimal digits: 20 bytes as ascii, 10 as bcd with two digits a byte.
constexpr FormatName kFormats[] = {
    {"le", SerialFormat::kLe, 8},
    {"be", SerialFormat::kBe, 8},
    {"bcd", SerialFormat::kBcd, 10},
    {"ascii", SerialFormat::kAscii, 20},
};

template <typename T>
bool parseNumber(std::string_view text, T& value, int base) {
  if (text.empty()) return false;
  auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value, base);
  // from_chars stops at the first character that is no digit, so the end is compared too: "12x" is
  // refused, not read as 12.
  return ec == std::errc() && end == text.data() + text.size();
}

}  // namespace

bool parseSerialNumbering(const std::string& text, SerialNumbering& numbering, std::string& error) {
  std::vector<std::string_view> parts;
  std::string_view rest = text;
  for (;;) {
    std::size_t comma = rest.find(',');
    parts.push_back(rest.substr(0, comma));
    if (comma == std::string_view::npos) break;
    rest.remove_prefix(comma + 1);
  }
  error = "--serial=" + text + ": ";
  if (parts.size() < 2 || parts.size() > 4) {
    error += "give ADDR,FIRST[,WIDTH[,FORMAT]]";
    return false;
  }
  SerialNumbering s;
  std::uint32_t address = 0;
  if (!parseNumber(parts[0], address, 16) || address > 0xFFFFFF) {
    error += "ADDR must be a hexadecimal buffer address (at most FFFFFF)";
    return false;
  }
  s.address = static_cast<std::int32_t>(address);
  if (!parseNumber(parts[1], s.first, 10)) {
    error += "FIRST must be a decimal number";
    return false;
  }
  int maxWidth = 8;
  // FORMAT is read before WIDTH, because it sets the largest width that the check below allows.
  if (parts.size() == 4) {
    bool known = false;
    for (const FormatName& f : kFormats)
      if (parts[3] == f.name) {
        s.format = f.format;
        maxWidth = f.maxWidth;
        known = true;
      }
    if (!known) {
      error += "FORMAT must be le, be, bcd or ascii";
      return false;
    }
  }
  if (parts.size() >= 3 &&
      (!parseNumber(parts[2], s.width, 10) || s.width < 1 || s.width > maxWidth)) {
    error += "WIDTH must be 1 to " + std::to_string(maxWidth) + " for this format";
    return false;
  }
  // Address FFFFFC with width 4 ends on FFFFFF and is accepted; FFFFFD would end on 1000000.
  if (static_cast<std::int64_t>(s.address) + s.width - 1 > 0xFFFFFF) {
    error += "the number would end beyond the buffer";
    return false;
  }
  // `numbering` is changed only here, so a refused option leaves it as it was.
  numbering = s;
  error.clear();
  return true;
}

bool encodeSerial(const SerialNumbering& numbering, std::uint64_t number,
                  std::vector<std::uint8_t>& bytes, std::string& error) {
  const int w = numbering.width;
  bytes.assign(static_cast<std::size_t>(w), 0);
  std::uint64_t n = number;
  switch (numbering.format) {
    case SerialFormat::kLe:
    case SerialFormat::kBe:
      // 1000 is 3E8 hexadecimal: in 4 bytes le gives E8 03 00 00, be 00 00 03 E8.
      for (int i = 0; i < w; ++i) {
        int at = numbering.format == SerialFormat::kLe ? i : w - 1 - i;
        bytes[static_cast<std::size_t>(at)] = static_cast<std::uint8_t>(n & 0xFF);
        n >>= 8;
      }
      break;
    case SerialFormat::kBcd:
      // Filled from the right: 1234 in 3 bytes becomes 00 12 34.
      for (int i = w - 1; i >= 0; --i) {
        std::uint8_t low = static_cast<std::uint8_t>(n % 10);
        n /= 10;
        std::uint8_t high = static_cast<std::uint8_t>(n % 10);
        n /= 10;
        bytes[static_cast<std::size_t>(i)] = static_cast<std::uint8_t>(high << 4 | low);
      }
      break;
    case SerialFormat::kAscii:
      for (int i = w - 1; i >= 0; --i) {
        bytes[static_cast<std::size_t>(i)] = static_cast<std::uint8_t>('0' + n % 10);
        n /= 10;
      }
      break;
  }
  // What is left of `n` found no room: 300 in one le byte stores 2C and leaves 1. `bytes` then
  // holds only the low part and must not be used.
  if (n != 0) {
    error = "serial number " + std::to_string(number) + " does not fit " + std::to_string(w) +
            (w == 1 ? " byte" : " bytes");
    return false;
  }
  return true;
}

}  // namespace kt7
