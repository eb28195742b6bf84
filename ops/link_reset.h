#pragma once
// The link put back to its power-on state without a word to the operator: a signal ends an
// operation this way before the normal shutdown.

namespace kt7 {

struct Kt7;

// The break (the programmer leaves any operation and returns to 9,600 bits per second), the ring
// drained, the port at 9,600 bits per second and the status panel saying so. No window, no key.
void resetLinkQuietly(Kt7& kt);
// The port reopened at 9,600 bits per second (the speed table's first entry), SpeedIndex and
// LinkSpeed saying so and the status panel showing it.
void portToFirstSpeed(Kt7& kt);

}  // namespace kt7
