#pragma once
// Timer ticks of 54.9 ms, counted only while somebody waits on them, and calibrated busy delays
// of about 1.1 ms.
#include <cstdint>

namespace kt7 {

struct Kt7;

struct TickCounter {
  std::int64_t startedAt = 0;  // clock time of startTicks
  bool running = false;
};

void startTicks(Kt7& kt);
void stopTicks(Kt7& kt);
// Ticks since startTicks (16 bits, wrapping). A read of a variable: it costs no time.
std::uint16_t tickCount(Kt7& kt);
void waitTicks(Kt7& kt, std::uint16_t n);
// Busy delay of n x DelayCalibration polls of the receive ring.
void delayUnits(Kt7& kt, std::uint16_t n);
// Measures DelayCalibration: ring polls in 5 ticks, divided by 250.
void calibrateDelay(Kt7& kt);
// Break for 3 ticks: the programmer's receiver resets to 9,600 bits per second.
void sendBreak(Kt7& kt);

}  // namespace kt7
