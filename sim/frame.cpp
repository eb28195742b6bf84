#include "sim/frame.h"

namespace kt7::sim {

Received sampleFrame(std::uint16_t frame, std::uint16_t senderDivisor,
                     std::uint16_t receiverDivisor) {
  // Times in half units of 1/115,200 s: the receiver's k-th sample lies at (2k + 1) * r / 2,
  // inside the sender's bit ((2k + 1) * r) / (2 * s).
  std::uint16_t sampled = 0;
  for (int k = 0; k < 10; ++k) {
    int bit = ((2 * k + 1) * receiverDivisor) / (2 * senderDivisor);
    int level = bit < 10 ? (frame >> bit) & 1 : 1;
    sampled = static_cast<std::uint16_t>(sampled | (level << k));
  }
  return {static_cast<std::uint8_t>(sampled >> 1), (sampled & 1) != 0 || (sampled & 0x200) == 0};
}

}  // namespace kt7::sim
