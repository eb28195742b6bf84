#pragma once
// A serial line on a tty device through termios. The modem lines come from TIOCMGET (a device
// that has none, such as a pseudo-terminal, counts as always connected and ready); the kernel's
// output queue is kept short so that a programmer's refusal stops a stream within a few bytes.
#include <memory>
#include <string>

#include "platform/serial_line.h"

namespace kt7::platform {

class TermiosLine final : public SerialLine {
 public:
  // Opens `path` and takes the line for this program alone (an advisory lock; on a real serial
  // device also TIOCEXCL, cleared again when the line goes); nullptr and `error` set when it
  // cannot, also when another program has the line.
  static std::unique_ptr<TermiosLine> openDevice(const std::string& path, std::string& error);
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
  explicit TermiosLine(int fd) : fd_(fd) {}
  bool modemBit(int bit);
  void setModemBit(int bit, bool on);
  void readCounters(int& frame, int& overrun, int& parity);

  int fd_;
  bool hasModemLines_ = true;
  bool hasCounters_ = true;
  bool exclusive_ = false;  // TIOCEXCL set by us
  int frameBase_ = 0, overrunBase_ = 0, parityBase_ = 0;
};

}  // namespace kt7::platform
