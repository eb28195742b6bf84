#pragma once
// The chip engines that move no buffer data: the blank check, the erase and sector protection,
// and the choice between protecting and unprotecting. Each engine returns 0 on success and -1
// on failure, after it has shown its own message (or the link recovery has shown its window).
#include <cstdint>

namespace kt7 {

struct Kt7;

// "B": the programmer checks that start..end is erased; a 16-bit device's end is made odd.
int blankCheckEngine(Kt7& kt, std::int32_t start, std::int32_t end);
// "E": the whole device or, where the device erases sectors, the range; the programmer's events
// advance the bar.
int eraseEngine(Kt7& kt, std::int32_t start, std::int32_t end);
// "%" (SectorProtectMode 1) or "&" (otherwise): the sectors of the range protected or
// unprotected.
int protectEngine(Kt7& kt, std::int32_t start, std::int32_t end);
// PROTECT or UNPROTECT: Enter sets SectorProtectMode to 1 or 2, Esc leaves it as it was.
void chooseProtectMode(Kt7& kt);

}  // namespace kt7
