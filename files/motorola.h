#pragma once
// Motorola S files: S1, S2 and S3 data records of up to 32 bytes with 16-, 24- and 32-bit
// addresses, closed by an S9, S8 or S7 record that holds the range's start.
#include <cstdint>

#include "buffer/fd_io.h"
#include "files/record_reader.h"

namespace kt7 {

struct Kt7;

// Stores every data record of the file at its address plus `loadOffset` under `rules` and sets
// LoadStart and LoadEnd to what was stored; what the load met is in `report`, nothing is shown.
// 0 after a termination record; -1 when the text ends before one, on a read error or a failed
// window exchange (after the store's box); -2 after a bad record.
int loadMotorola(Kt7& kt, int fd, std::int32_t loadOffset, const RecordRules& rules,
                 RecordReport& report);
// Writes the buffer bytes from `start` to `end` (start <= end) with a termination record. 0; -1
// after a failed window exchange (the store's box was shown); kWriteFailed when a write failed,
// which the caller tells the operator ("Disk full.").
int saveMotorola(Kt7& kt, int fd, std::int32_t start, std::int32_t end);

}  // namespace kt7
