#pragma once
// A serial line on a tty device through termios. The modem lines come from TIOCMGET (a device
// that cannot report them, such as a pseudo-terminal or some USB adapters, counts as always
// connected and ready); the kernel's output queue is kept short so that a programmer's refusal
// stops a stream within a few bytes.
#include <memory>
#include <optional>
#include <string>

#include "platform/serial_line.h"

namespace kt7::platform {

// How carrier detect is read: as the device reports it, or always present (for an adapter that
// reports it wrongly, for example one whose DCD pin is not wired).
enum class CarrierMode { kAsReported, kAlwaysPresent };

// The mode a value of KT7_CARRIER asks for: "ignore" makes carrier detect always present.
CarrierMode carrierModeOf(const std::optional<std::string>& setting);

// A modem line as the program sees it, from the TIOCMGET status (none: the device cannot
// report its lines, so they count as present).
bool modemLineSeen(std::optional<int> status, int bit, CarrierMode carrier);

class TermiosLine final : public SerialLine {
 public:
  // Opens `path` and takes the line for this program alone (an advisory lock; on a real serial
  // device also TIOCEXCL, cleared again when the line goes); nullptr and `error` set when it
  // cannot, also when another program has the line.
  static std::unique_ptr<TermiosLine> openDevice(const std::string& path, std::string& error,
                                                 CarrierMode carrier = CarrierMode::kAsReported);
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
  bool carrierDetect() override;
  bool clearToSend() override;
  void setDtr(bool on) override;
  void setRts(bool on) override;
  void setBreak(bool on) override;
  std::uint8_t lineErrors() override;
  void clearLineErrors() override;

 private:
  TermiosLine(int fd, CarrierMode carrier) : fd_(fd), carrier_(carrier) {}
  bool modemBit(int bit);
  void setModemBit(int bit, bool on);
  void readCounters(int& frame, int& overrun, int& parity);

  int fd_;
  CarrierMode carrier_;
  bool hasModemLines_ = true;
  bool hasCounters_ = true;
  bool exclusive_ = false;  // TIOCEXCL set by us
  int frameBase_ = 0, overrunBase_ = 0, parityBase_ = 0;
};

}  // namespace kt7::platform
