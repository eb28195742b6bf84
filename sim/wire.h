#pragma once
// The serial line between the PC's UART and the simulated programmer, in time: each side has its
// own speed, a character takes ten bit times, and each receiver frames characters at its own
// speed from what is on the line (see line_receiver.h), so that characters sent at one speed and
// received at another arrive garbled and in other numbers. Faults can be injected both ways, and
// the PC's transmitter can stall. Every call first brings the line up to the clock's present.
#include <cstdint>
#include <deque>
#include <optional>
#include <string>

#include "platform/serial/serial_line.h"
#include "platform/time/clock.h"
#include "sim/firmware.h"
#include "sim/firmware_line.h"
#include "sim/frame.h"
#include "sim/line_faults.h"
#include "sim/line_receiver.h"
#include "sim/options.h"

namespace kt7::sim {

// Bytes the PC has not taken yet beyond this are lost (the UART's overrun).
inline constexpr std::size_t kWireReceiveLimit = 4096;

class Wire final : public platform::SerialLine, public FirmwareLine, public platform::EventSource {
 public:
  Wire(platform::Clock& clock, const SimOptions& options);
  ~Wire() override;
  Wire(const Wire&) = delete;
  Wire& operator=(const Wire&) = delete;
  // The firmware at the far end; set once, before the PC uses the line.
  void attach(Firmware& firmware) { firmware_ = &firmware; }

  // The PC's side.
  void open(std::uint16_t divisor) override;
  void close() override;
  void setDivisor(std::uint16_t divisor) override;
  bool transmitHoldingEmpty() override;
  bool transmitterEmpty() override;
  void transmit(std::uint8_t byte) override;
  int receive(std::uint8_t* buffer, int capacity) override;
  bool hungUp() override;
  bool carrierDetect() override;
  bool clearToSend() override;
  void setDtr(bool on) override;
  void setRts(bool on) override;
  void setBreak(bool on) override;
  std::uint8_t lineErrors() override;
  void clearLineErrors() override;

  // The programmer's side.
  std::int64_t send(const std::uint8_t* bytes, std::size_t count, std::int64_t at) override;
  void flushOutput(std::int64_t at) override;
  void discardOutput() override;
  void setSpeed(std::uint16_t divisor, std::int64_t at) override;
  void setClearToSend(bool on, std::int64_t at) override;
  void setCarrier(bool on, std::int64_t at) override;
  void markLineError(std::int64_t at) override;
  std::uint32_t streamChunk() const override { return realTime_ ? 64 : 4; }
  void holdDelivery(std::int64_t from, std::int64_t ns, bool input) override;
  void handOverInGroups(std::int64_t ns) override;

  // The clock's look ahead: when the line next changes by itself.
  std::int64_t nextEventAt() const override { return nextEvent_; }

  // For tests, as of the last call.
  std::uint16_t pcDivisor() const { return pcDivisor_; }
  std::uint16_t programmerDivisor() const { return programmerDivisor_; }
  bool dtr() const { return dtr_; }
  bool rts() const { return rts_; }
  bool breakOn() const { return breakOn_; }
  // Bytes arrived at the PC and not yet taken.
  std::size_t received() const { return rx_.size(); }
  // Bytes framed by the PC's receiver and not handed over to the PC yet (held, or in a group).
  std::size_t inHand() const { return handOver_.size(); }
  // The line hangs up as the PC writes its `n`-th byte from now on (a cable pulled at that
  // instant): the line refuses that byte, and nothing more goes either way.
  void hangUpAtWrite(long n) {
    hangUpAtWrite_ = n;
    written_ = 0;
    writtenSum_ = 0;
  }
  // The bytes the line took from the PC since hangUpAtWrite, and their 16-bit sum.
  long written() const { return written_; }
  std::uint16_t writtenSum() const { return writtenSum_; }

 private:
  // Brings the line up to now; cheap when nothing is due.
  void sync() {
    now_ = clock_.now();
    // In real time not every event is announced: the line is brought up to date at every look.
    if (realTime_ || now_ >= nextEvent_) advanceTo(now_);
  }
  void advanceTo(std::int64_t t);
  void finishShift();
  void startShift(std::uint8_t byte, std::int64_t at);
  void deliverToProgrammer(const FramedByte& byte);
  void deliverOutput(std::int64_t t);
  // When the programmer takes its next byte from the PC.
  std::int64_t programmerReceiveAt();
  void updateNextEvent();
  void modemChanged();

  platform::Clock& clock_;
  Firmware* firmware_ = nullptr;
  LineFaults faults_;    // on the way to the PC
  LineFaults pcFaults_;  // on the way to the programmer
  std::optional<std::string> stallFrom_;
  std::int64_t now_ = 0;
  std::int64_t nextEvent_ = kNever;

  // In real time the clock waits for the line's events, and each wake-up of the program costs
  // far more than a byte: the PC's UART has a transmit FIFO, as a 16550 has, and the line
  // announces only what the program waits for (room to send, the last byte it sent at the
  // programmer, a group of bytes in), not every character; it is brought up to date at every
  // look. In virtual time the UART has its one holding register, and every character is an
  // event.
  bool realTime_;
  bool waitingForRoom_ = false;  // the last look found no room to send
  std::int64_t realTimeEvent();

  // The PC's UART.
  std::uint16_t pcDivisor_ = kPowerOnDivisor;
  std::deque<std::uint8_t> holding_;  // the holding register, or the FIFO in real time
  bool shifting_ = false;
  std::int64_t shiftEnd_ = 0;
  // Stuck since the programmer received the line txstall= names, until the port is opened again.
  bool stalled_ = false;
  // Gone for good since the byte hangup= names reached the programmer.
  std::optional<long> hangUpAt_;
  long bytesToProgrammer_ = 0;
  bool hungUp_ = false;
  long hangUpAtWrite_ = 0;
  long written_ = 0;
  std::uint16_t writtenSum_ = 0;
  bool dtr_ = false, rts_ = false;
  LineReceiver pcReceiver_{kPowerOnDivisor};
  std::deque<std::uint8_t> rx_;
  std::uint8_t lineErrors_ = 0;
  // Framed bytes on their way into rx_, each with the time it is handed over: later than it was
  // framed while a hold lasts or a group of the gaps= option collects.
  struct HandOver {
    std::int64_t at;
    std::uint8_t byte;
  };
  std::deque<HandOver> handOver_;
  std::int64_t holdFrom_ = kNever, holdUntil_ = kNever;
  bool holdInput_ = false;  // the programmer's receiving held as well
  // The groups of handOverInGroups: from when (a byte's start on the line) each size holds.
  struct Grouping {
    std::int64_t from;
    std::int64_t ns;
  };
  std::deque<Grouping> groupings_;
  std::int64_t lastHandOver_ = 0;
  std::int64_t handOverTime(const FramedByte& byte);

  // The break condition the PC drives.
  bool breakOn_ = false;
  bool breakDetected_ = false;
  std::int64_t breakDetectAt_ = 0;

  // The programmer's side.
  std::uint16_t programmerDivisor_ = kPowerOnDivisor;
  bool carrier_ = true, cts_ = true;
  LineReceiver programmerReceiver_{kPowerOnDivisor};
  std::int64_t outEnd_ = 0;

  // Injected parity errors: the end times of the queued bytes that arrive with one.
  std::deque<std::int64_t> parityErrorsAt_;
};

}  // namespace kt7::sim
