#pragma once
// The buffer store's own state: the 64 KiB window memory, the file work block and the spill file
// that holds the rest of the buffer. Where the window lies is AppState's (WindowStart ...).
#include <cstdint>
#include <memory>
#include <string>

#include "core/temp_file.h"

namespace kt7 {

inline constexpr std::uint8_t kBlankByte = 0xFF;
inline constexpr std::int32_t kWindowSize = 0x10000;
inline constexpr int kFileWorkAreaSize = 16384;

struct BufferStore {
  std::unique_ptr<std::uint8_t[]> window;    // kWindowSize bytes
  std::unique_ptr<std::uint8_t[]> workArea;  // kFileWorkAreaSize bytes
  TempFile spill;                            // the spill file, deleted when the store goes
  std::string tempDir;                       // where temporary files go, ending in "/"

  // Test hooks for spill-file faults: once this many more window transfers (16,384 bytes each) of
  // that kind have succeeded, every further one fails; -1 never. Program code leaves them alone.
  int writesBeforeFault = -1;
  int readsBeforeFault = -1;
};

}  // namespace kt7
