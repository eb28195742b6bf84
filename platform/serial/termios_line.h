#pragma once
// A serial line on a tty device through termios. The modem lines come from TIOCMGET (a device
// that cannot report them, such as a pseudo-terminal or some USB adapters, counts as always
// connected and ready); the output queue is kept as short as a UART's FIFO where clear-to-send
// can pace the sender, and as long as a USB adapter's buffer where it cannot. The queue is
// counted at the line's own pace as well as by the kernel: a pseudo-terminal takes bytes as fast
// as they come and reports no queue, and a real port's hardware buffer is not in the kernel's
// count. On a real clock the line tells the clock's waits when its queue runs low
// and gives its descriptor, so that a waiting loop sleeps until there is something to do; the
// bytes sent meanwhile go to the device in one write when the clock is about to wait.
// A byte the kernel cannot take yet (its queue is full: the far end has stopped reading) stays in
// the holding register until it can; a hang-up (end of file or EIO, a write or an ioctl that
// fails for good) is what it would be on a real port: the carrier is gone, for good.
#include <memory>
#include <optional>
#include <string>

#include "platform/serial/serial_line.h"
#include "platform/time/clock.h"

namespace kt7::platform {

// How carrier detect is read: as the device reports it, or always present (for an adapter that
// reports it wrongly, for example one whose DCD pin is not wired).
enum class CarrierMode { kAsReported, kAlwaysPresent };

// The mode a value of KT7_CARRIER asks for: "ignore" makes carrier detect always present.
CarrierMode carrierModeOf(const std::optional<std::string>& setting);

// A modem line as the program sees it, from the TIOCMGET status (none: the device cannot
// report its lines, so they count as present).
bool modemLineSeen(std::optional<int> status, int bit, CarrierMode carrier);

class TermiosLine final : public SerialLine, public EventSource {
 public:
  // Opens `path` and takes the line for this program alone (an advisory lock; on a real serial
  // device also TIOCEXCL, cleared again when the line goes); nullptr and `error` set when it
  // cannot, also when another program has the line. `clock`, when given, is the one the
  // program waits on (a real one). `breakSocket`, when not empty, names the datagram socket
  // through which a pseudo-terminal's far end (kt7-sim) takes breaks, which the pseudo-terminal
  // itself does not carry.
  static std::unique_ptr<TermiosLine> openDevice(const std::string& path, std::string& error,
                                                 CarrierMode carrier = CarrierMode::kAsReported,
                                                 Clock* clock = nullptr,
                                                 const std::string& breakSocket = "");
  ~TermiosLine() override;
  TermiosLine(const TermiosLine&) = delete;
  TermiosLine& operator=(const TermiosLine&) = delete;

  void open(std::uint16_t divisor) override;
  void close() override;
  void setDivisor(std::uint16_t divisor) override;
  bool transmitHoldingEmpty() override;
  bool transmitterEmpty() override;
  void transmit(std::uint8_t byte) override;
  int receive(std::uint8_t* buffer, int capacity) override;
  bool hungUp() override { return hungUp_; }
  bool carrierDetect() override;
  bool clearToSend() override;
  void setDtr(bool on) override;
  void setRts(bool on) override;
  void setBreak(bool on) override;
  std::uint8_t lineErrors() override;
  void clearLineErrors() override;
  void discardOutput() override;
  bool carriesBreak() const override { return !pseudoTerminal_ || breakChannel_ >= 0; }

  // The clock's waits: the queue running low (or empty), clear-to-send to look at again.
  std::int64_t nextEventAt() const override;
  int readableDescriptor(std::int64_t since) const override;
  // The bytes sent since the last wait go to the device, in one write.
  void beforeWait() override;

 private:
  TermiosLine(int fd, CarrierMode carrier, Clock* clock);
  std::int64_t now() const;
  mutable std::int64_t lastNow_ = 0;  // the time now() gave last
  // Bytes written and not yet sent, the held ones included.
  int queued();
  // The queue's length at most, and what is left of it when a waiting sender is woken.
  int queueLimit() const;
  int queueLow() const;
  // Everything written is out on the line (transmitterEmpty without its note for the clock).
  bool lastCharacterOut();
  // Writes the held bytes; false while some are still held.
  bool writeHeld();
  void hangUp();
  // Asks a real serial device's driver to hand received bytes over at once (a USB adapter
  // otherwise holds them up to 16 ms); put back as it was when the line goes.
  void askLowLatency();
  bool modemBit(int bit);
  void setModemBit(int bit, bool on);
  void readCounters(int& frame, int& overrun, int& parity);

  int fd_;
  CarrierMode carrier_;
  Clock* clock_;  // registered with while the line lives; nullptr: none
  bool pseudoTerminal_ = false;
  bool hasModemLines_ = true;
  bool hasCounters_ = true;
  bool hasLineStatus_ = true;
  bool exclusive_ = false;      // TIOCEXCL set by us
  bool lowLatencySet_ = false;  // ASYNC_LOW_LATENCY set by us
  bool hungUp_ = false;
  int breakChannel_ = -1;  // a pseudo-terminal's socket for breaks (openDevice's breakSocket)
  std::string held_;       // bytes not written to the device yet, in order
  bool refused_ = false;   // the kernel refused the held ones last time (its queue is full)
  std::int64_t heldRetryAt_ = 0;  // when a held byte is offered again
  int frameBase_ = 0, overrunBase_ = 0, parityBase_ = 0;
  std::int64_t characterNs_;
  std::int64_t sentBy_ = 0;  // when the last byte written is out at the line's pace
  int modemStatus_ = 0;
  std::int64_t modemReadAt_;
  bool waitingForCts_ = false;    // the last look found clear-to-send low
  bool waitingForRoom_ = false;   // the last look found the queue full
  bool waitingForEmpty_ = false;  // the last look found the transmitter still sending
  std::int64_t lastReceive_;
  std::int64_t lastEmptyRead_;  // the last look at the input that found nothing
};

}  // namespace kt7::platform
