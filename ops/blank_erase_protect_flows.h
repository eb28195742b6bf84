#pragma once
// The flows of the operations that move no buffer data: the blank check, the erase (F8) and
// sector protection (F9), with the entry of their ROM range. Each flow returns 0 when its engine
// succeeded and -1 when the operator cancelled or the engine failed.
#include <cstdint>

namespace kt7 {

struct Kt7;

// ROM start and ROM end with their checks and the confirmation, or the stored range when the
// operation runs unattended; `oddEnd` makes a 16-bit device's end odd (the blank check). The
// range becomes the stored range. -1 when the operator left the start field with Esc.
int enterRomRange(Kt7& kt, bool oddEnd, std::int32_t& start, std::int32_t& end);

int blankCheckFlow(Kt7& kt);
int eraseFlow(Kt7& kt);
int protectFlow(Kt7& kt);

}  // namespace kt7
