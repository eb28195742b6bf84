#pragma once
// The link's working speed: negotiated with test patterns at start-up, chosen from a list by
// "D. BAUD_RATE_SELECT".
#include <cstdint>

namespace kt7 {

struct LinkContext;

// Finds the fastest speed at which the programmer's test pattern comes through, the block
// length from the errors at the top speed, and enters block mode. 0 when done, whatever speed
// it reached; -1 when a test command could not be sent (the link recovery has run).
std::int16_t negotiateSpeed(LinkContext& kt);
// The speed list: Enter switches both sides to the chosen speed without a test; Esc leaves it.
void selectSpeed(LinkContext& kt);

}  // namespace kt7
