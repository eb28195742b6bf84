#pragma once
// The writing step of the save dialog: the buffer range into an open file in the chosen format,
// and the operator told when a write failed.
#include <cstdint>

#include "files/dos_names.h"

namespace kt7 {

struct Kt7;

// Writes [start, end] (start <= end) to `fd` with the format's writer. 0; -1 after the "Disk
// full." box for a write that failed, or after the store's box for a failed window exchange.
int saveByFormat(Kt7& kt, FileFormat format, int fd, std::int32_t start, std::int32_t end);

}  // namespace kt7
