#pragma once
// What the simulated programmer knows of a part, taken from the device catalogue.
#include "sim/chip.h"

namespace kt7 {

// The first catalogue record of that part name (in any case): its ID code, size and width.
sim::ChipLookup catalogueChipLookup();

}  // namespace kt7
