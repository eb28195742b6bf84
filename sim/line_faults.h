#pragma once
// Random faults on the characters the programmer sends: flipped bits and lost characters,
// reproducible from a seed.
#include <cstdint>

namespace kt7::sim {

class LineFaults {
 public:
  LineFaults(double bitErrorRate, double dropRate, std::uint64_t seed);
  // Applies the faults to one ten-bit frame on its way (see frame.h); false when it is lost.
  bool apply(std::uint16_t& frame);

 private:
  double uniform();               // in (0, 1]
  std::int64_t gap(double rate);  // trials until the next hit

  std::uint64_t state_;
  double bitErrorRate_, dropRate_;
  std::int64_t bitsToError_, framesToDrop_;
};

}  // namespace kt7::sim
