#pragma once
// The serial port driver: the UART operations on the line behind the chosen COM port and the
// 1,024-byte receive ring that its receive interrupt fills (its state: core/serial_port_state.h).
#include <cstdint>

#include "core/serial_port_state.h"

namespace kt7 {

struct LinkContext;

// Line status bits as the UART reports them.
inline constexpr std::uint8_t kLsrTransmitHoldingEmpty = 0x20;
inline constexpr std::uint8_t kLsrTransmitterEmpty = 0x40;

// The line runs at kBitRateBase / divisor bits per second.
inline constexpr int kBitRateBase = 115200;
inline constexpr std::uint16_t kDivisor9600 = 12;  // power-on speed of the programmer
inline constexpr std::uint16_t kDivisor38400 = 3;  // firmware before speed negotiation

// Programs and attaches the port at `base`: 8N1 at kBitRateBase / divisor bits per second, DTR
// and RTS on.
void openPort(LinkContext& kt, std::uint16_t divisor, std::uint16_t base);
// Detaches the port: receiving stops, DTR and RTS off. The ring keeps its bytes.
void closePort(LinkContext& kt);
// Changes the speed only; the ring and the modem lines stay.
void setDivisor(LinkContext& kt, std::uint16_t divisor);
// Bytes waiting in the ring (also the body of every busy wait: one poll of the line).
std::uint16_t rxCount(LinkContext& kt);
// The next received byte, or -1 when the ring is empty.
std::int16_t rxGet(LinkContext& kt);
// Drops every byte waiting in the ring.
void drainRing(LinkContext& kt);
// False also once the line has hung up.
int carrierPresent(LinkContext& kt);
// The line has hung up (the far end closed, the adapter was pulled): nothing more comes or goes.
bool lineHungUp(LinkContext& kt);
int clearToSend(LinkContext& kt);
void setRts(LinkContext& kt);
void clearRts(LinkContext& kt);
void clearDtr(LinkContext& kt);
void setBreak(LinkContext& kt);
void clearBreak(LinkContext& kt);
// Overrun 0x02, parity 0x04, framing 0x08.
std::uint8_t lineErrors(LinkContext& kt);
void clearLineErrors(LinkContext& kt);
// Nonzero when everything has been sent.
int transmitterEmpty(LinkContext& kt);
void disableRxInterrupt(LinkContext& kt);
// The line status register at LineStatusPort, as the senders read it: room in the transmit
// holding register and the line errors (whether the transmitter is empty: transmitterEmpty).
std::uint8_t readLineStatus(LinkContext& kt);
// One byte into the transmit holding register at PortBase; the caller has seen it empty. False
// when the line hung up as the byte was written: it was not sent.
bool writeTransmitRegister(LinkContext& kt, std::uint8_t byte);
// Drops what was written and has not yet reached the line: after an early answer of the
// programmer (an "F" or "N" in the middle of a stream) nothing more of the stream may reach it.
// At most the bytes the device had already begun to send follow the answer.
void discardTransmitQueue(LinkContext& kt);
// True when a break reaches the programmer.
bool lineCarriesBreak(LinkContext& kt);

}  // namespace kt7
