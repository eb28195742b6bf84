#pragma once
// Intel HEX files: records of up to 32 data bytes with 16-bit addresses, placed above 64 KiB by
// extended segment (02) and, from 1 MiB on, extended linear (04) address records.
#include <cstdint>

#include "buffer/fd_io.h"
#include "files/record_reader.h"

namespace kt7 {

struct Kt7;

// Stores every data record of the file at its address plus `loadOffset` under `rules` and sets
// LoadStart and LoadEnd to what was stored; what the load met is in `report`, nothing is shown.
// 0 after an end record; -1 when the text ends before one, on a read error or a failed window
// exchange (after the store's box); -2 after a bad record.
int loadIntelHex(Kt7& kt, int fd, std::int32_t loadOffset, const RecordRules& rules,
                 RecordReport& report);
// Writes the buffer bytes from `start` to `end` (start <= end) with an end record. 0; -1 after a
// failed window exchange (the store's box was shown); kWriteFailed when a write failed, which
// the caller tells the operator ("Disk full.").
int saveIntelHex(Kt7& kt, int fd, std::int32_t start, std::int32_t end);

}  // namespace kt7
