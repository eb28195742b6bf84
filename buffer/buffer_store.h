#pragma once
// The buffer address space of up to 16 MiB: a 64 KiB window in memory over a spill file that
// holds the rest. Every byte never written reads as 0xFF.
#include <cstdint>
#include <memory>
#include <string>

#include "buffer/temp_file.h"

namespace kt7 {

struct Kt7;

inline constexpr std::uint8_t kBlankByte = 0xFF;
inline constexpr std::int32_t kWindowSize = 0x10000;
inline constexpr int kFileWorkAreaSize = 16384;

struct BufferStore {
  std::unique_ptr<std::uint8_t[]> window;    // kWindowSize bytes
  std::unique_ptr<std::uint8_t[]> workArea;  // kFileWorkAreaSize bytes
  TempFile spill;                            // the spill file, deleted when the store goes
  std::string tempDir;                       // where temporary files go, ending in "/"
};

// Brings `address` into the window: 0, or -1 after a spill-file failure (its box was shown).
int makeResident(Kt7& kt, std::int32_t address);
// Stores `count` bytes (0 to 255) from `address` on: 0, or -1 when a window could not be made
// resident.
int writeBlock(Kt7& kt, std::int32_t address, const std::uint8_t* bytes, int count);
// Every byte from 0 to BufferTop becomes 0xFF.
void clearBuffer(Kt7& kt);

}  // namespace kt7
