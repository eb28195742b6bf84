#pragma once
// The buffer store's own state: the 64 KiB window memory, the file work block and the spill file
// that holds the rest of the buffer. Where the window lies is AppState's (WindowStart ...).
#include <sys/types.h>

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "core/temp_file.h"

namespace kt7 {

inline constexpr std::uint8_t kBlankByte = 0xFF;
inline constexpr std::int32_t kWindowSize = 0x10000;
inline constexpr int kFileWorkAreaSize = 16384;

// The store's transfers to and from the spill file at an offset, with the results of writeAll
// and readUpTo (buffer/fd_io.h). Empty entries are the file itself; a test puts failing ones in.
struct SpillFileIo {
  std::function<bool(int fd, const void* bytes, std::size_t size, off_t offset)> write;
  std::function<std::size_t(int fd, void* bytes, std::size_t size, bool& failed, off_t offset)>
      read;
};

// The owners of the memory blocks and the spill file. Program code reaches them through
// AppState's BufferWindow, FileWorkArea and SpillHandle, which start-up sets from these.
struct BufferStore {
  std::unique_ptr<std::uint8_t[]> window;    // kWindowSize bytes
  std::unique_ptr<std::uint8_t[]> workArea;  // kFileWorkAreaSize bytes
  TempFile spill;                            // the spill file, deleted when the store goes
  std::string tempDir;                       // where temporary files go, ending in "/"
  SpillFileIo io;
};

}  // namespace kt7
