#pragma once
// The chip engines that move data: each runs one operation on the programmer over the range
// start..end (ROM addresses) with bufferStart as the buffer address of ROM address start for ROM
// number 0. Each returns 0 on success and -1 on failure, after it has shown its own message (or
// the link recovery has shown its window).
#include <cstdint>

namespace kt7 {

struct Kt7;

// "W": the buffer's lane bytes streamed to the programmer, paced by clear-to-send.
int writeEngine(Kt7& kt, std::int32_t start, std::int32_t end, std::int32_t bufferStart);
// "V": the same stream, compared by the programmer with the chip.
int verifyEngine(Kt7& kt, std::int32_t start, std::int32_t end, std::int32_t bufferStart);
// "s": the chip's block sums against the buffer's, with a byte-by-byte fallback for a block
// that does not match.
int sumVerifyEngine(Kt7& kt, std::int32_t start, std::int32_t end, std::int32_t bufferStart);
// "R": one continuous stream into the buffer, held back with RTS while the window moves.
int readEngine(Kt7& kt, std::int32_t start, std::int32_t end, std::int32_t bufferStart);
// "R" in block mode: blocks acknowledged with "g", asked again with "n", ended with "e".
int blockReadEngine(Kt7& kt, std::int32_t start, std::int32_t end, std::int32_t bufferStart);

}  // namespace kt7
