#pragma once
// The commands that change the buffer as a whole: fill (F4), move (F3) and swap even and odd
// bytes (F5), each a small form in the menu panel and the operation behind it. Clearing is
// clearBuffer of the buffer store.
#include <cstdint>

namespace kt7 {

struct BufferContext;

// The fill form: start, end, the byte, the confirmation; then fillRange. The batch values are
// not used.
void fillCommand(BufferContext& kt, std::int32_t batchStart, std::int32_t batchEnd);
// The move form: source start and end, destination, the confirmation; then moveRange. The batch
// values are not used.
void moveCommand(BufferContext& kt, std::int32_t batchStart, std::int32_t batchEnd);
// The swap form: start, end, the confirmation; then swapPairs. In batch mode (`batch`) it shows
// the batch range and swaps it without asking.
void swapCommand(BufferContext& kt, bool batch, std::int32_t batchStart, std::int32_t batchEnd);

// Every byte from `start` to `end` becomes `value`: 0, or -1 when a window could not be made
// resident (the fill stops there).
int fillRange(BufferContext& kt, std::int32_t start, std::int32_t end, std::uint8_t value);
// Copies the bytes from `start` to `end` to `destination` on, overlapping ranges included: 0, or
// -1 when the temporary file or a window exchange failed.
int moveRange(BufferContext& kt, std::int32_t start, std::int32_t end, std::int32_t destination);
// Exchanges the two bytes of every pair (even address, next odd address) from `start` to `end`:
// 0, or -1 when a window could not be made resident.
int swapPairs(BufferContext& kt, std::int32_t start, std::int32_t end);

}  // namespace kt7
