#pragma once
// The chip's bytes read into memory of the caller's, not the buffer, with nothing drawn: what
// a failed verify compares the buffer with to find every difference.
#include <cstdint>
#include <vector>

namespace kt7 {

struct Kt7;

// The chip bytes of ROM addresses start to end, in the order the programmer sends them (an odd
// end for a word device, as the engines make it). 0, or -1 when the programmer refused the read
// or stopped sending (the link is then back at 9,600 bits per second); `bytes` holds what came.
int readChipBack(Kt7& kt, std::int32_t start, std::int32_t end, std::vector<std::uint8_t>& bytes);

}  // namespace kt7
