#pragma once
// The buffer's memory blocks and its spill file, made at start-up.

namespace kt7 {

struct BufferContext;

// The 64 KiB window and the 16 KiB work block of the store; false (and neither) when either
// cannot be had.
bool allocateBufferMemory(BufferContext& kt);
// Frees both blocks.
void releaseBufferMemory(BufferContext& kt);
// Chooses the directory (TMP, else the system's temporary directory, else "."), creates
// "$TMP" + k there for the first free k from 2, and measures the free space. Prints
// " Drive error occured!" with the system's reason and returns false when it cannot.
bool createSpillFile(BufferContext& kt);
// Closes and deletes the spill file.
void removeSpillFile(BufferContext& kt);

}  // namespace kt7
