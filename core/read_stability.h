#pragma once
// What a read repeated where the chip is unstable (--read-repeat) found: the work it took and
// every byte whose readings disagreed, for standard error and the report.
#include <cstdint>
#include <optional>
#include <vector>

namespace kt7 {

// One byte whose readings over the line were not all the same.
struct UnstableByte {
  std::int64_t deviceAddress = 0;
  std::int64_t bufferAddress = 0;
  std::optional<std::uint8_t> chosen;  // the voted value; none while a bit is unsettled
  std::vector<std::uint8_t> readings;  // every reading, the read's own first
  std::uint8_t unstableBits = 0;       // the bits whose readings disagreed
  std::uint8_t unsettledBits = 0;      // the bits no value was settled for
  bool sumsVaried = false;  // the programmer's own sums of its piece disagreed with the vote
};

// A piece whose programmer's sums disagreed with its bytes while every reading of it agreed:
// an unstable cell that read the same each time over the line.
struct QuietPiece {
  std::int64_t deviceStart = 0, deviceEnd = 0;
};

struct ReadStability {
  int repeat = 0;                // N of --read-repeat
  int pieceBytes = 0;            // the size the sums narrow down to
  bool sums = false;             // false: a programmer without block sums, every piece re-read
  std::int64_t sumsAsked = 0;    // block sums asked of the programmer
  std::int64_t piecesRead = 0;   // pieces read again over the line
  std::int64_t readings = 0;     // readings taken over the line, the read's own not counted
  std::int64_t bytesRead = 0;    // bytes those readings brought
  std::int64_t wholeRanges = 0;  // ranges whose halves' sums lost the trace: read again whole
  std::int64_t unstableBitCount = 0;
  std::vector<UnstableByte> unstable;
  std::vector<QuietPiece> quiet;
  bool settled = false;  // every bit settled: the buffer holds the voted bytes
};

}  // namespace kt7
