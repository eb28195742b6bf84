#pragma once
// The serial port driver's state: the line behind the port and the 1,024-byte receive ring that
// its receive interrupt fills. The port's address is the link's (LinkState::PortBase).
#include <cstdint>
#include <memory>

#include "platform/serial/serial_line.h"

namespace kt7 {

inline constexpr int kRxRingSize = 1024;

struct SerialPort {
  std::uint8_t RxRing[kRxRingSize] = {};
  std::uint16_t RxHead = 0;
  std::uint16_t RxTail = 0;
  std::uint16_t RxLevel = 0;
  bool open = false;
  bool sentSinceLook = false;  // a byte went out since the ring was last looked at
  // The programmer is taking the data bytes of a write or verify: only a break ends that.
  bool dataPhase = false;
  // The break that ended a data phase cannot reach the programmer (a pseudo-terminal carries
  // none): nothing more goes to it, since it would take any byte for data.
  bool breakLost = false;
  std::unique_ptr<platform::SerialLine> line;  // the device behind the port
};

}  // namespace kt7
