#pragma once
// Binary files: a plain image of a stretch of the buffer, no header and no addresses. Both
// operations work on an open file from its current position, a window at a time.
#include <cstdint>

namespace kt7 {

struct Kt7;

// Copies the rest of the file into the buffer from `loadAddress` on. 0, or -1 when a window could
// not be made resident or the file could not be read (a box says why; the bytes before stay);
// `count` is the number of bytes stored.
int loadBinary(Kt7& kt, int fd, std::int32_t loadAddress, std::int32_t& count);
// Writes the buffer bytes from `start` to `end` (start <= end) to the file. 0, or -1 after the
// "Disk full." box or a failed window exchange.
int saveBinary(Kt7& kt, int fd, std::int32_t start, std::int32_t end);

}  // namespace kt7
