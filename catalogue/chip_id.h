#pragma once
// The chip's ID codes as the programmer's "S" command reads them, in the form the catalogue
// carries them.
#include <string>

namespace kt7 {

struct Kt7;

// Six hexadecimal digits (maker, then device), upper-cased, normalised to what the catalogue
// carries: only maker 0x04 with device high byte 0x01 and maker 0x89 with 0x11 or 0x22 keep a
// 16-bit device code; everything else is matched on the low byte. Shorter texts are left alone.
std::string normaliseId(std::string digits);
// Sends "S" and gives the normalised six digits of the reply: 0; -1 when the link failed
// (its window was shown); 1 when the reply was too short to hold an ID (`id` left empty).
int readChipId(Kt7& kt, std::string& id);

}  // namespace kt7
