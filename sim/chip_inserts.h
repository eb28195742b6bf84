#pragma once
// A station's chips in the simulated socket: at each insert a new chip of the same part, with
// the contents and faults the options give that chip (inserts=DIR|blank, at=N/OPTION).
#include <string>

#include "sim/chip.h"
#include "sim/options.h"

namespace kt7::sim {

// Chip `number` (from 1) goes into the socket: `options` become the power-up options with that
// chip's own, and `chip` holds its image (blank without one). Nothing without inserts=. False
// with `error` set when its image cannot be read (the socket is then blank).
bool insertChip(const SimOptions& powerUp, int number, SimOptions& options, Chip& chip,
                std::string& error);

}  // namespace kt7::sim
