#pragma once
// Whole transfers on file descriptors: a transfer the kernel splits or interrupts is carried on
// until it is complete, reaches the end of the file or meets an error.
#include <sys/types.h>

#include <cstddef>

namespace kt7 {

// What a writer of buffer data to a file returns when a write failed (a full disk, most often):
// it has shown nothing, and its caller tells the operator ("Disk full.").
inline constexpr int kWriteFailed = -2;

// Writes all `size` bytes at the file's position (`offset` < 0) or at `offset`: false after an
// error or a write that makes no progress (a full disk).
bool writeAll(int fd, const void* bytes, std::size_t size, off_t offset = -1);
// Reads up to `size` bytes at the file's position (`offset` < 0) or at `offset`, stopping early
// only at the end of the file or on an error; `failed` says it was an error. Returns the bytes
// that came before either.
std::size_t readUpTo(int fd, void* bytes, std::size_t size, bool& failed, off_t offset = -1);

}  // namespace kt7
