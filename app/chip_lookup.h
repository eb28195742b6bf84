#pragma once
// What the simulated programmer knows of a part, taken from the device catalogue.
#include <memory>

#include "sim/chip.h"

namespace kt7 {

struct UserDeviceTable;

// The first catalogue record of that part name (in any case), else the operator's own record of
// that name: its ID code, size and width. The simulator learns of the user records only through
// this, as it learns of the built-in ones.
sim::ChipLookup catalogueChipLookup(std::shared_ptr<const UserDeviceTable> user = nullptr);

}  // namespace kt7
