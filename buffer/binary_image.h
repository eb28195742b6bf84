#pragma once
// The plain image of a stretch of the buffer in a file, no header and no addresses: what a binary
// file holds, and the move's temporary copy. Both operations work on an open file from its
// current position, a window at a time.
#include <cstdint>

#include "buffer/fd_io.h"  // kWriteFailed

namespace kt7 {

struct Kt7;

// The buffer's last address: a binary load stores up to and including it.
inline constexpr std::int64_t kBinaryLoadLimit = 0xFFFFFF;

// Copies the rest of the file into the buffer from `loadAddress` on, as far as the buffer's last
// address. 0, or -1 when a window could not be made resident or the file could not be read (after
// a box with the system's reason; the bytes before stay); `count` is the number of bytes stored.
// `ignored` tells that the file held more than fits: the rest is not read, so a source without
// end (a device, a pipe) ends there too.
int loadBinary(Kt7& kt, int fd, std::int32_t loadAddress, std::int32_t& count, bool& ignored);
// The same for a caller that knows the file fits (the move's own copy).
int loadBinary(Kt7& kt, int fd, std::int32_t loadAddress, std::int32_t& count);
// Writes the buffer bytes from `start` to `end` (start <= end) to the file. 0; -1 after a failed
// window exchange (the store's box was shown); kWriteFailed (buffer/fd_io.h) when a write failed,
// which the caller tells the operator ("Disk full.").
int saveBinary(Kt7& kt, int fd, std::int32_t start, std::int32_t end);

}  // namespace kt7
