#pragma once
// buffer/ -- the operator's data, up to 16 MiB.
// Duty: the buffer store and the fill, move and swap commands, the binary image. How: a 64 KiB
// window in memory over a spill file, moved on demand (makeResident); bytes never written read
// 0xFF. May touch: screen/, core/, platform/ through a BufferContext (its boxes only).
//
// The buffer address space of up to 16 MiB: a 64 KiB window in memory over a spill file that
// holds the rest (its state: core/buffer_store_state.h). Every byte never written reads as 0xFF.
#include <cstdint>

#include "core/buffer_store_state.h"

namespace kt7 {

struct BufferContext;

// True when `address` lies in [WindowStart, WindowEnd].
bool isResident(const BufferContext& kt, std::int64_t address);
// The window memory at a resident `address`, to read.
inline const std::uint8_t* windowAt(const BufferStore& store, std::int64_t address) {
  return store.window.get() + (address - store.WindowStart);
}
// The window memory at a resident `address`, to write: the only way into it. The window is
// marked changed, so that its next move writes it back to the spill file.
std::uint8_t* windowForWrite(BufferContext& kt, std::int64_t address);
// Brings `address` into the window: 0, or -1 after a spill-file failure (its box was shown).
int makeResident(BufferContext& kt, std::int32_t address);
// Stores `count` bytes (0 to 255) from `address` on: 0, or -1 when a window could not be made
// resident.
int writeBlock(BufferContext& kt, std::int32_t address, const std::uint8_t* bytes, int count);
// Every byte from 0 to BufferTop becomes 0xFF.
void clearBuffer(BufferContext& kt);
// Brings CurrentAddress back into the window when it has left it: 0, or -1 as makeResident.
int makeCurrentAddressResident(BufferContext& kt);
// Copies `count` buffer bytes from `address` on without moving the window: from the window
// memory, from the spill file, or 0xFF where the buffer has never been.
void readBufferBytes(const BufferContext& kt, std::int64_t address, std::uint8_t* out, int count);

}  // namespace kt7
