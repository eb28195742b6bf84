#pragma once
// The buffer store's record (buffer/ writes it; the layers above read it): the 64 KiB window
// memory, the file work block, the spill file that holds the rest of the buffer, where the window
// lies over it, and the buffer's extent and current address.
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

struct BufferStore {
  // The window memory, to read: the store alone writes into it (buffer/buffer_store.h).
  std::unique_ptr<std::uint8_t[]> window;    // kWindowSize bytes
  std::unique_ptr<std::uint8_t[]> workArea;  // kFileWorkAreaSize bytes of the file readers
  TempFile spill;                            // the spill file, deleted when the store goes
  std::string tempDir;                       // where temporary files go, ending in "/"
  SpillFileIo io;

  // The window over the spill file.
  std::int32_t WindowStart = 0;
  std::int32_t WindowSize = 0x10000;
  std::int32_t WindowEnd = 0xFFFF;
  std::int32_t SpillExtent = 0xFFFF;
  std::int16_t WindowDirty = 0;
  std::int32_t SpillFreeBytes = 0;  // free bytes on the spill file's drive, at most 32 MiB
  std::string SpillDir;             // TMP without its trailing backslash
  std::int32_t BufferTop = 0xFFFF;  // last address of the buffer in use
  // The buffer view's address (the editor moves it): the store's commands leave the window over
  // it, since the view reads the window directly.
  std::int32_t CurrentAddress = 0;
  // The range the last load filled, set by the file loaders (files/), which are handed the
  // store's context.
  std::int32_t LoadStart = 0;
  std::int32_t LoadEnd = 0;
};

}  // namespace kt7
