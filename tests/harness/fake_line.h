#pragma once
// A serial line whose far end is a script: bytes arrive at given times, everything sent is
// recorded with its time. For tests of the driver and the command link below any programmer.
#include <algorithm>
#include <cstdint>
#include <deque>
#include <optional>
#include <string>
#include <vector>

#include "platform/clock.h"
#include "platform/serial_line.h"

namespace kt7::test {

class FakeLine final : public platform::SerialLine, public platform::EventSource {
 public:
  explicit FakeLine(platform::Clock& clock) : clock_(clock) { clock_.addEventSource(*this); }
  ~FakeLine() override { clock_.removeEventSource(*this); }
  FakeLine(const FakeLine&) = delete;
  FakeLine& operator=(const FakeLine&) = delete;
  // The next scripted arrival, so that waits in virtual time do not jump over it.
  std::int64_t nextEventAt() const override {
    std::int64_t next = incoming_.empty() ? platform::kNoEvent : incoming_.front().at;
    if (hangsUpAt && clock_.now() < *hangsUpAt) next = std::min(next, *hangsUpAt);
    return next;
  }

  // Far end: `bytes` arrive at time `at` (ns).
  void arriveAt(std::int64_t at, const std::string& bytes) {
    for (char c : bytes) incoming_.push_back({at, static_cast<std::uint8_t>(c)});
  }
  void arriveNow(const std::string& bytes) { arriveAt(clock_.now(), bytes); }

  std::string sent;                     // every byte transmitted
  std::vector<std::uint16_t> divisors;  // open and setDivisor calls, in order
  bool carrier = true;
  bool cts = true;
  bool holdingEmpty = true;  // false: the transmitter never takes a byte
  bool dtr = false, rts = false, breakOn = false;
  int breaks = 0;
  std::int64_t breakAt = -1;  // when the last break began
  bool isOpen = false;
  // From this time on the line has hung up: nothing more arrives, carrier reads as lost.
  std::optional<std::int64_t> hangsUpAt;

  void open(std::uint16_t divisor) override {
    divisors.push_back(divisor);
    dtr = rts = isOpen = true;
  }
  void close() override { dtr = rts = isOpen = false; }
  void setDivisor(std::uint16_t divisor) override { divisors.push_back(divisor); }
  bool transmitHoldingEmpty() override { return holdingEmpty; }
  bool transmitterEmpty() override { return holdingEmpty; }
  void transmit(std::uint8_t byte) override { sent += static_cast<char>(byte); }
  int receive(std::uint8_t* buffer, int capacity) override {
    if (hungUp()) return 0;
    int n = 0;
    while (n < capacity && !incoming_.empty() && incoming_.front().at <= clock_.now()) {
      buffer[n++] = incoming_.front().byte;
      incoming_.pop_front();
    }
    return n;
  }
  bool hungUp() override { return hangsUpAt && clock_.now() >= *hangsUpAt; }
  bool carrierDetect() override { return carrier && !hungUp(); }
  bool clearToSend() override { return cts; }
  void setDtr(bool on) override { dtr = on; }
  void setRts(bool on) override { rts = on; }
  void setBreak(bool on) override {
    if (on && !breakOn) {
      ++breaks;
      breakAt = clock_.now();
    }
    breakOn = on;
  }
  std::uint8_t lineErrors() override { return errors; }
  void clearLineErrors() override { errors = 0; }
  std::uint8_t errors = 0;

 private:
  struct Incoming {
    std::int64_t at;
    std::uint8_t byte;
  };
  platform::Clock& clock_;
  std::deque<Incoming> incoming_;
};

}  // namespace kt7::test
