#pragma once
// A read checked against the chip: the programmer's sums of the blocks the block-sum verify uses
// (a fortieth of the device each) against the sums of the bytes the read stored. A block whose
// sum differs is read again, three times at most; then the read fails with the communication
// error. The sums are 16-bit and additive, so two errors in one block can cancel, and bytes that
// came shifted or out of order keep their sum: once the line has shown an error during the read,
// or bytes came after its last one, every block is read a second time and compared byte for byte
// as well. The result goes to Kt7::readCheck.
#include <cstdint>
#include <functional>

#include "ops/byte_lanes.h"

namespace kt7 {

struct Kt7;

// How a read engine's transfer of a range ended.
enum class ReadTransfer {
  kComplete,  // every byte of the range stored
  kStopped,   // the transfer gave up (its message shown); the read's last steps still run
  kFailed,    // a failure (its message shown) that ends the read at once
  kNotSent,   // a command did not go out: the link recovery has run
};

// Reads start..end again into the buffer along `walk`, as the engine read it; `sum` becomes the
// sum of the bytes stored.
using ReadAgain = std::function<ReadTransfer(Kt7& kt, std::int32_t start, std::int32_t end,
                                             const LaneWalk& walk, std::uint16_t& sum)>;

// After a complete read of start..end (end already made odd for a word device): 0 when the check
// passed or is not made (a programmer without block sums, or --no-read-check, or one that
// refuses them: said on standard error), -1 after its failure was shown. The transfer has set
// Kt7::readCheck.lineTrouble when it met a line error, a time-out or a block asked again.
// CheckSum stays the sum of the bytes stored.
int checkRead(Kt7& kt, std::int32_t start, std::int32_t end, std::int32_t bufferStart,
              const ReadAgain& readAgain);

}  // namespace kt7
