#pragma once
// Intel HEX files: records of up to 32 data bytes with 16-bit addresses, placed above 64 KiB by
// extended segment (02) and, from 1 MiB on, extended linear (04) address records.
#include <cstdint>

namespace kt7 {

struct Kt7;

// Stores every data record of the file at its address plus `loadOffset` and sets LoadStart and
// LoadEnd to what was stored. 0 after an end record; -1 when the text ends before one, on a read
// error or a failed window exchange; -2 after "Bad record type.".
int loadIntelHex(Kt7& kt, int fd, std::int32_t loadOffset);
// Writes the buffer bytes from `start` to `end` (start <= end) with an end record. 0, or -1
// after the "Disk full." box or a failed window exchange.
int saveIntelHex(Kt7& kt, int fd, std::int32_t start, std::int32_t end);

}  // namespace kt7
