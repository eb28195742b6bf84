#pragma once
// Motorola S files: S1, S2 and S3 data records of up to 32 bytes with 16-, 24- and 32-bit
// addresses, closed by an S9, S8 or S7 record that holds the range's start.
#include <cstdint>

#include "files/record_reader.h"

namespace kt7 {

struct Kt7;

// Stores every data record of the file at its address plus `loadOffset` and sets LoadStart and
// LoadEnd to what was stored. 0 after a termination record; -1 when the text ends before one, on
// a read error or a failed window exchange; -2 after "Bad record type.". The lines shown from row
// 8 on wait for the caller's key (RecordReport::messageLines).
int loadMotorola(Kt7& kt, int fd, std::int32_t loadOffset);
// The same under `rules`, with what the load met in `report`.
int loadMotorola(Kt7& kt, int fd, std::int32_t loadOffset, const RecordRules& rules,
                 RecordReport& report);
// Writes the buffer bytes from `start` to `end` (start <= end) with a termination record. 0, or
// -1 after the "Disk full." box or a failed window exchange.
int saveMotorola(Kt7& kt, int fd, std::int32_t start, std::int32_t end);

}  // namespace kt7
