#pragma once
// --diff: after a verify found a difference, the chip's whole verify range is read back into
// memory of its own and compared with the buffer, to list every differing byte.
#include <vector>

#include "core/chip_step.h"
#include "core/run_record.h"

namespace kt7 {

struct Kt7;

// Reads the chip back (nothing drawn, the buffer untouched) and gives every byte that differs,
// in address order; false when the read-back failed (what came is compared).
bool findDifferences(Kt7& kt, const ChipStep& verify, std::vector<ByteDifference>& found);
// The first 20 of them and their count, on the error output.
void reportDifferences(Kt7& kt, const ChipStep& verify, const std::vector<ByteDifference>& found,
                       bool complete);

}  // namespace kt7
