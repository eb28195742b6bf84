#pragma once
// The program's banner over the menu frame's bottom border at the end of start-up.

namespace kt7 {

struct Kt7;

// Shows the banner until a key is waiting (it stays queued for the main loop) or the right Shift
// key is down, then restores the border.
void showBanner(Kt7& kt);

}  // namespace kt7
