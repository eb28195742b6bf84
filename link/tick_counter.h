#pragma once
// Timer ticks of 54.9 ms (core/ticks.h), and the calibrated busy delays of about 1.1 ms that poll
// the receive ring.
#include <cstdint>

#include "core/ticks.h"

namespace kt7 {

struct LinkContext;

// Busy delay of n x DelayCalibration polls of the receive ring.
void delayUnits(LinkContext& kt, std::uint16_t n);
// Measures DelayCalibration: ring polls in 5 ticks, divided by 250.
void calibrateDelay(LinkContext& kt);
// Break for 3 ticks: the programmer's receiver resets to 9,600 bits per second.
void sendBreak(LinkContext& kt);

}  // namespace kt7
