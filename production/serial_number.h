#pragma once
// The serial number of --serial: its option text, and the bytes it puts into the buffer.
#include <cstdint>
#include <string>
#include <vector>

#include "core/production_options.h"

namespace kt7 {

// "ADDR,FIRST[,WIDTH[,FORMAT]]": ADDR hexadecimal (a buffer address), FIRST decimal, WIDTH the
// bytes (default 4), FORMAT le, be, bcd or ascii (default le). False with `error` set.
bool parseSerialNumbering(const std::string& text, SerialNumbering& numbering, std::string& error);
// The bytes of `number` in the numbering's width and format: false with `error` set when it does
// not fit (le and be: 8 × WIDTH bits; bcd: 2 × WIDTH digits, most significant first; ascii: WIDTH
// decimal digits with leading zeros).
bool encodeSerial(const SerialNumbering& numbering, std::uint64_t number,
                  std::vector<std::uint8_t>& bytes, std::string& error);

}  // namespace kt7
