#pragma once
// Intel HEX files: records of up to 32 data bytes with 16-bit addresses, placed above 64 KiB by
// extended segment (02) and, from 1 MiB on, extended linear (04) address records.
#include <cstdint>

#include "files/record_reader.h"

namespace kt7 {

struct Kt7;

// Stores every data record of the file at its address plus `loadOffset` and sets LoadStart and
// LoadEnd to what was stored. 0 after an end record; -1 when the text ends before one, on a read
// error or a failed window exchange; -2 after "Bad record type.". The lines shown from row 8 on
// wait for the caller's key (RecordReport::messageLines).
int loadIntelHex(Kt7& kt, int fd, std::int32_t loadOffset);
// The same under `rules`, with what the load met in `report`.
int loadIntelHex(Kt7& kt, int fd, std::int32_t loadOffset, const RecordRules& rules,
                 RecordReport& report);
// Writes the buffer bytes from `start` to `end` (start <= end) with an end record. 0, or -1
// after the "Disk full." box or a failed window exchange.
int saveIntelHex(Kt7& kt, int fd, std::int32_t start, std::int32_t end);

}  // namespace kt7
