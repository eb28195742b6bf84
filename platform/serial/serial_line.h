#pragma once
// The PC's serial port as the driver needs it: a UART with a transmit holding register, the
// modem lines and the line errors. Backends: a tty device (termios) and the wire to the
// simulated programmer.
#include <cstdint>
#include <memory>
#include <string>

namespace kt7::platform {

class SerialLine {
 public:
  virtual ~SerialLine() = default;
  // Programs the line: 8 data bits, no parity, 1 stop bit at 115,200 / divisor bits per second;
  // DTR and RTS on.
  virtual void open(std::uint16_t divisor) = 0;
  // DTR and RTS off; the line stays as it is otherwise.
  virtual void close() = 0;
  virtual void setDivisor(std::uint16_t divisor) = 0;

  // The transmit holding register can take a byte (line status bit 0x20).
  virtual bool transmitHoldingEmpty() = 0;
  // Nothing left to send (line status bit 0x40).
  virtual bool transmitterEmpty() = 0;
  // Takes the byte into the transmitter; the caller has seen room there. A byte the device
  // cannot take yet (its queue is full) stays in the holding register, which reads as full
  // until the byte has gone: nothing is lost between the program and the line.
  virtual void transmit(std::uint8_t byte) = 0;
  // Bytes received so far, in arrival order, up to `capacity`; never waits.
  virtual int receive(std::uint8_t* buffer, int capacity) = 0;
  // Drops the bytes taken and not yet handed to the line (a programmer that has answered early
  // must get no more of a stream); what is already on its way still goes.
  virtual void discardOutput() {}

  // The line is gone for good (a hang-up: the far end closed, the adapter was pulled): nothing
  // more comes or goes, and carrier detect reads as lost.
  virtual bool hungUp() { return false; }
  virtual bool carrierDetect() = 0;
  virtual bool clearToSend() = 0;
  virtual void setDtr(bool on) = 0;
  virtual void setRts(bool on) = 0;
  virtual void setBreak(bool on) = 0;
  // A break reaches the far end (a pseudo-terminal carries none).
  virtual bool carriesBreak() const { return true; }

  // Line status error bits seen since the last clear: 0x02 overrun, 0x04 parity, 0x08 framing.
  virtual std::uint8_t lineErrors() = 0;
  virtual void clearLineErrors() = 0;
};

}  // namespace kt7::platform
