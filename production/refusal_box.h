#pragma once
// The box in which a production option refuses a chip operation (the wrong chip, the wrong
// image, a serial number that cannot be had): where the operation screen shows "Can not set
// up.", below the range, with three beeps and a key.
#include "screen/message_box.h"

namespace kt7 {

inline constexpr MessageBox kRefusalBox = {.clear = {12, 2, 15, 49},
                                           .rim = {12, 2, 15, 49},
                                           .row = 13,
                                           .col = 3,
                                           .tripleBeep = true,
                                           .clearAfter = true};

}  // namespace kt7
