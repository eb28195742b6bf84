#pragma once
// Copies between a stretch of the buffer and an open file, a window at a time, from the file's
// current position: the plain image that binary files and the move's temporary file hold.
#include <cstdint>

namespace kt7 {

struct Kt7;

// Copies the rest of the file into the buffer from `loadAddress` on. 0, or -1 when a window could
// not be made resident or the file could not be read (after a box with the system's reason);
// `count` is the number of bytes stored.
int copyFileToBuffer(Kt7& kt, int fd, std::int32_t loadAddress, std::int32_t& count);
// Writes the buffer bytes from `start` to `end` (start <= end) to the file. 0, or -1 after the
// "Disk full." box or a failed window exchange.
int copyBufferToFile(Kt7& kt, int fd, std::int32_t start, std::int32_t end);

}  // namespace kt7
