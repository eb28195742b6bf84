#pragma once
// The link's context wired to a simulated programmer, in virtual time, with a scripted keyboard:
// the port is open at 9,600 bits per second and every link routine can be called directly. The
// line passes through a tap that records what crossed it and can drop carrier. SimRig holds only
// the link's context, so that a test of link/ does not compile if the layer reaches beyond it;
// the layers above take SimRigOn<Kt7> (tests/catalogue/catalogue_rig.h).
#include <cstdint>
#include <deque>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/link_context.h"
#include "harness/test_pc.h"
#include "sim/simulated_programmer.h"

namespace kt7::test {

// Passes every call to the simulator's line and notes the bytes each way with their times.
class TapLine final : public platform::SerialLine, public platform::EventSource {
 public:
  struct Byte {
    std::int64_t at;
    std::uint8_t value;
  };
  TapLine(std::unique_ptr<platform::SerialLine> inner, platform::Clock& clock)
      : inner_(std::move(inner)), clock_(clock) {
    clock_.addEventSource(*this);
  }
  ~TapLine() override { clock_.removeEventSource(*this); }
  TapLine(const TapLine&) = delete;
  TapLine& operator=(const TapLine&) = delete;
  // The carrier drop and the hand-over of held bytes are events of their own for waits in
  // virtual time.
  std::int64_t nextEventAt() const override {
    std::int64_t next =
        carrierDropsAt && clock_.now() < *carrierDropsAt ? *carrierDropsAt : platform::kNoEvent;
    if (!held_.empty()) next = std::min(next, handOverAt(held_.front().at));
    return next;
  }

  std::vector<Byte> sent;      // bytes the PC wrote to its transmitter
  std::vector<Byte> received;  // bytes the PC took from the line
  // From this time on the PC sees no carrier, whatever the programmer does.
  std::optional<std::int64_t> carrierDropsAt;
  // The PC's transmitter never takes another byte (a UART stuck on a dead line).
  bool blockTransmitter = false;
  // A stray byte that arrives once the PC has sent this many bytes.
  struct Stray {
    std::size_t afterSent;
    std::uint8_t byte;
  };
  std::optional<Stray> stray;
  // The PC's UART stays at 9,600 bits per second whatever the driver asks (an adapter that
  // cannot change its speed).
  bool stuckAt9600 = false;
  // When the PC first raised a break (the start of a link recovery).
  std::optional<std::int64_t> firstBreakAt;
  // Received bytes reach the PC only at the multiples of this, as a USB adapter's latency timer
  // hands them over in packets; 0: as they come.
  std::int64_t handOverEveryNs = 0;

  void open(std::uint16_t divisor) override { inner_->open(stuckAt9600 ? 12 : divisor); }
  void close() override { inner_->close(); }
  void setDivisor(std::uint16_t divisor) override {
    inner_->setDivisor(stuckAt9600 ? 12 : divisor);
  }
  bool transmitHoldingEmpty() override {
    return !blockTransmitter && inner_->transmitHoldingEmpty();
  }
  bool transmitterEmpty() override { return !blockTransmitter && inner_->transmitterEmpty(); }
  void transmit(std::uint8_t byte) override {
    sent.push_back({clock_.now(), byte});
    inner_->transmit(byte);
  }
  int receive(std::uint8_t* buffer, int capacity) override {
    if (stray && sent.size() >= stray->afterSent && capacity > 0) {
      buffer[0] = stray->byte;
      stray.reset();
      received.push_back({clock_.now(), buffer[0]});
      return 1;
    }
    int n = 0;
    if (handOverEveryNs > 0) {
      // Taken as they come, handed over at the end of their packet's time.
      std::uint8_t in[256];
      for (int got; (got = inner_->receive(in, sizeof in)) > 0;)
        for (int i = 0; i < got; ++i) held_.push_back({clock_.now(), in[i]});
      while (n < capacity && !held_.empty() && handOverAt(held_.front().at) <= clock_.now()) {
        buffer[n++] = held_.front().value;
        held_.pop_front();
      }
    } else {
      n = inner_->receive(buffer, capacity);
    }
    for (int i = 0; i < n; ++i) received.push_back({clock_.now(), buffer[i]});
    return n;
  }
  bool carrierDetect() override {
    if (carrierDropsAt && clock_.now() >= *carrierDropsAt) return false;
    return inner_->carrierDetect();
  }
  bool clearToSend() override { return inner_->clearToSend(); }
  void setDtr(bool on) override { inner_->setDtr(on); }
  void setRts(bool on) override { inner_->setRts(on); }
  void setBreak(bool on) override {
    if (on && !firstBreakAt) firstBreakAt = clock_.now();
    inner_->setBreak(on);
  }
  std::uint8_t lineErrors() override { return inner_->lineErrors(); }
  void clearLineErrors() override { inner_->clearLineErrors(); }

 private:
  std::int64_t handOverAt(std::int64_t arrived) const {
    return (arrived / handOverEveryNs + 1) * handOverEveryNs;
  }

  std::unique_ptr<platform::SerialLine> inner_;
  platform::Clock& clock_;
  std::deque<Byte> held_;
};

// What the rig does for any context that holds the link; SimRigOn gives it the context.
class SimRigBase {
 public:
  SimRigBase(const SimRigBase&) = delete;
  SimRigBase& operator=(const SimRigBase&) = delete;

  TestPc pc;
  platform::VirtualClock& clock = pc.clock;
  platform::ScriptedInput& keys = pc.keys;
  platform::Console& console = pc.console;
  std::shared_ptr<sim::SimulatedProgrammer> programmer;
  TapLine* tap = nullptr;

  // The command lines the programmer received, in order.
  std::vector<std::string> commands() const { return programmer->log().commands(); }
  // The command lines that begin with `prefix`.
  std::vector<std::string> commandsStartingWith(std::string_view prefix) const;
  // Characters of a run of cells, and the attribute of one cell.
  std::string text(int row, int col, int count) const { return console.text(row, col, count); }
  std::uint8_t attr(int row, int col) const { return console.at(row, col).attr; }
  // Whether a row shows `text` anywhere.
  bool rowShows(int row, std::string_view text) const;
  // The number of times the speaker was switched on.
  int tones() const;

 protected:
  // `options` as the simulator takes them.
  explicit SimRigBase(std::string_view options);
  // Gives `kt` the tapped line and opens the port; the programmer's firmware version is copied
  // into the link's record as start-up would have read it.
  void wire(LinkContext& kt);
  // Both ends switched to 115,200 bits per second, as "D. BAUD_RATE_SELECT" would.
  static void fastLink(LinkContext& kt);
  // Lets `ns` of virtual time pass, so that what the program sent last reaches the programmer.
  void settle(LinkContext& kt, std::int64_t ns);
};

template <class Context>
class SimRigOn : public SimRigBase {
 public:
  explicit SimRigOn(std::string_view options = "") : SimRigBase(options) { wire(kt); }

  Context kt{pc.pc};

  LinkState& link() { return kt.link; }
  void fastLink() { SimRigBase::fastLink(kt); }
  void settle(std::int64_t ns = 50'000'000) { SimRigBase::settle(kt, ns); }
};

using SimRig = SimRigOn<LinkContext>;

}  // namespace kt7::test
