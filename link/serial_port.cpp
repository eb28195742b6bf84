#include "link/serial_port.h"

#include <algorithm>

#include "core/link_context.h"

namespace kt7 {
namespace {

// The receive interrupt: the bytes that have arrived go into the ring in order, as many as it
// has room for. The rest stay in the line: a tty's kernel buffer holds them (and holds the
// device back) while the program is not running, where taking them into a full ring would
// throw them away.
void takeReceived(LinkContext& kt) {
  SerialPort& port = kt.serial;
  if (!port.open) return;
  std::uint8_t bytes[256];
  int n, room;
  do {
    room = std::min<int>(static_cast<int>(sizeof bytes), kRxRingSize - port.RxLevel);
    n = room > 0 ? port.line->receive(bytes, room) : 0;
    for (int i = 0; i < n; ++i) {
      port.RxRing[port.RxHead] = bytes[i];
      port.RxHead = static_cast<std::uint16_t>((port.RxHead + 1) % kRxRingSize);
      ++port.RxLevel;
    }
  } while (n > 0 && n == room);
}

// Bytes that reached a disabled receiver are gone, as on a UART whose interrupt is off.
void discardReceived(LinkContext& kt) {
  std::uint8_t bytes[256];
  while (kt.serial.line->receive(bytes, sizeof bytes) > 0) {
  }
}

platform::SerialLine* line(LinkContext& kt) {
  return kt.serial.line.get();
}

}  // namespace

bool lineCarriesBreak(LinkContext& kt) {
  return !line(kt) || line(kt)->carriesBreak();
}

void discardTransmitQueue(LinkContext& kt) {
  if (line(kt)) line(kt)->discardOutput();
}

void disableRxInterrupt(LinkContext& kt) {
  if (kt.serial.open) takeReceived(kt);
  kt.serial.open = false;
}

void openPort(LinkContext& kt, std::uint16_t divisor, std::uint16_t base) {
  disableRxInterrupt(kt);
  kt.link.PortBase = base;
  if (!line(kt)) return;
  line(kt)->open(divisor);
  discardReceived(kt);
  kt.serial.open = true;
}

void closePort(LinkContext& kt) {
  disableRxInterrupt(kt);
  if (!line(kt)) return;
  clearDtr(kt);
  clearRts(kt);
  line(kt)->close();
}

void setDivisor(LinkContext& kt, std::uint16_t divisor) {
  if (line(kt)) line(kt)->setDivisor(divisor);
}

std::uint16_t rxCount(LinkContext& kt) {
  SerialPort& port = kt.serial;
  takeReceived(kt);
  // A pass that sent a byte did work: a real clock must not pause before the next one.
  kt.clock.poll(port.RxLevel == 0 && !port.sentSinceLook);
  port.sentSinceLook = false;
  return port.RxLevel;
}

std::int16_t rxGet(LinkContext& kt) {
  SerialPort& port = kt.serial;
  if (port.RxLevel == 0) takeReceived(kt);
  if (port.RxLevel == 0) return -1;
  std::uint8_t byte = port.RxRing[port.RxTail];
  port.RxTail = static_cast<std::uint16_t>((port.RxTail + 1) % kRxRingSize);
  --port.RxLevel;
  return byte;
}

void drainRing(LinkContext& kt) {
  while (rxCount(kt) != 0) rxGet(kt);
}

int carrierPresent(LinkContext& kt) {
  bool present = line(kt) && line(kt)->carrierDetect();
  kt.clock.poll(false);
  return present ? 1 : 0;
}

bool lineHungUp(LinkContext& kt) {
  return line(kt) && line(kt)->hungUp();
}

int clearToSend(LinkContext& kt) {
  bool ready = line(kt) && line(kt)->clearToSend();
  kt.clock.poll(!ready);
  return ready ? 1 : 0;
}

void setRts(LinkContext& kt) {
  if (line(kt)) line(kt)->setRts(true);
}
void clearRts(LinkContext& kt) {
  if (line(kt)) line(kt)->setRts(false);
}
void clearDtr(LinkContext& kt) {
  if (line(kt)) line(kt)->setDtr(false);
}
void setBreak(LinkContext& kt) {
  if (line(kt)) line(kt)->setBreak(true);
}
void clearBreak(LinkContext& kt) {
  if (line(kt)) line(kt)->setBreak(false);
}

std::uint8_t lineErrors(LinkContext& kt) {
  return line(kt) ? (line(kt)->lineErrors() & 0x0E) : 0;
}

void clearLineErrors(LinkContext& kt) {
  if (line(kt)) line(kt)->clearLineErrors();
}

int transmitterEmpty(LinkContext& kt) {
  bool empty = !line(kt) || line(kt)->transmitterEmpty();
  kt.clock.poll(!empty);
  return empty ? kLsrTransmitterEmpty : 0;
}

std::uint8_t readLineStatus(LinkContext& kt) {
  std::uint8_t status = 0;
  if (line(kt)) {
    // Whether the transmitter is empty is asked by those who wait for it (transmitterEmpty): a
    // line then tells the clock when it will be, which the senders' looks need not wake for.
    if (line(kt)->transmitHoldingEmpty()) status |= kLsrTransmitHoldingEmpty;
    status |= line(kt)->lineErrors() & 0x0E;
  }
  kt.clock.poll((status & kLsrTransmitHoldingEmpty) == 0);
  return status;
}

bool writeTransmitRegister(LinkContext& kt, std::uint8_t byte) {
  kt.serial.sentSinceLook = true;
  // A programmer still in its data phase would program the byte: it is not sent.
  if (kt.serial.breakLost) return false;
  if (!line(kt)) return true;
  line(kt)->transmit(byte);
  return !line(kt)->hungUp();
}

}  // namespace kt7
