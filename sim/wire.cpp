#include "sim/wire.h"

#include <algorithm>

#include "sim/frame.h"

namespace kt7::sim {
namespace {

// The transmit FIFO in real time, and how few bytes are left in it when a sender waiting for
// room is woken.
constexpr std::size_t kFifoBytes = 64;
constexpr std::size_t kFifoLow = 16;
// The bytes for the PC come in groups in real time, as a UART's receive FIFO and its driver
// hand them over: 64 at most (a block at 115,200 bits per second), spread over 6 ms at most,
// the last of a burst when it is complete.
constexpr std::int64_t kGroupBytes = 64;
constexpr std::int64_t kGroupSpanNs = 6'000'000;

}  // namespace

Wire::Wire(platform::Clock& clock, const SimOptions& options)
    : clock_(clock),
      faults_(options.bitErrorRate, options.dropRate, options.seed),
      // Another stream of draws, so that faults one way do not mirror those the other way.
      pcFaults_(options.pcBitErrorRate, options.pcDropRate, ~options.seed),
      stallFrom_(options.transmitterStallFrom),
      now_(clock.now()),
      realTime_(!clock.isVirtual()),
      hangUpAt_(options.hangUpAt) {
  clock_.addEventSource(*this);
}

Wire::~Wire() {
  clock_.removeEventSource(*this);
}

void Wire::advanceTo(std::int64_t t) {
  // Events in time order; at equal times a character is received before the transmitter moves
  // on and before a break is seen, and all come before the firmware's own timed actions.
  for (;;) {
    std::int64_t receiveAt = programmerReceiveAt();
    std::int64_t shiftAt = shifting_ ? shiftEnd_ : kNever;
    std::int64_t breakAt = breakOn_ && !breakDetected_ ? breakDetectAt_ : kNever;
    std::int64_t timerAt = firmware_->nextTimer();
    std::int64_t at = std::min({receiveAt, shiftAt, breakAt, timerAt});
    if (at > t) break;
    FramedByte byte;
    if (at == receiveAt && programmerReceiver_.take(at, byte)) {
      byte.at = std::max(byte.at, at);
      deliverToProgrammer(byte);
    } else if (at == shiftAt) {
      finishShift();
    } else if (at == breakAt) {
      breakDetected_ = true;
      firmware_->lineBreak(at);
    } else if (at == timerAt) {
      firmware_->runTimers(at);
    }
  }
  deliverOutput(t);
  updateNextEvent();
}

void Wire::startShift(std::uint8_t byte, std::int64_t at) {
  shifting_ = true;
  shiftEnd_ = at + frameNs(pcDivisor_);
  // A character sent while the line is held low never reaches the programmer.
  std::uint16_t frame = frameOf(byte);
  if (!breakOn_ && pcFaults_.apply(frame)) programmerReceiver_.push({at, pcDivisor_, frame});
}

void Wire::finishShift() {
  shifting_ = false;
  if (!holding_.empty()) {
    const std::uint8_t byte = holding_.front();
    holding_.pop_front();
    startShift(byte, shiftEnd_);
  }
}

void Wire::deliverToProgrammer(const FramedByte& byte) {
  if (hungUp_) return;
  std::size_t seen = firmware_->log().events.size();
  firmware_->receive(byte.byte, byte.at);
  if (hangUpAt_ && ++bytesToProgrammer_ == *hangUpAt_) {
    // Nothing more comes through, what was on its way included.
    hungUp_ = true;
    rx_.clear();
    handOver_.clear();
  }
  if (!stallFrom_ || firmware_->log().events.size() == seen) return;
  const SimEvent& last = firmware_->log().events.back();
  if (last.kind == SimEventKind::kCommand && last.line.starts_with(*stallFrom_)) stalled_ = true;
}

void Wire::deliverOutput(std::int64_t t) {
  FramedByte byte;
  while (pcReceiver_.take(t, byte)) {
    // A line error the programmer marked shows with the last character it had sent by then.
    std::int64_t slack = frameNs(pcReceiver_.divisor()) / 2;
    bool marked = false;
    while (!parityErrorsAt_.empty() && parityErrorsAt_.front() <= byte.at + slack) {
      parityErrorsAt_.pop_front();
      marked = true;
    }
    if (marked) lineErrors_ |= 0x04;
    if (byte.framingError) lineErrors_ |= 0x08;
    handOver_.push_back({handOverTime(byte), byte.byte});
  }
  while (!handOver_.empty() && handOver_.front().at <= t) {
    if (rx_.size() < kWireReceiveLimit)
      rx_.push_back(handOver_.front().byte);
    else
      lineErrors_ |= 0x02;
    handOver_.pop_front();
  }
}

std::int64_t Wire::handOverTime(const FramedByte& byte) {
  const std::int64_t began = byte.at - frameNs(pcReceiver_.divisor());
  while (groupings_.size() > 1 && groupings_[1].from <= began) groupings_.pop_front();
  std::int64_t groups =
      !groupings_.empty() && groupings_.front().from <= began ? groupings_.front().ns : 0;
  std::int64_t at = byte.at > holdFrom_ && byte.at < holdUntil_ ? holdUntil_ : byte.at;
  if (groups > 0) at = (at + groups - 1) / groups * groups;
  // A later byte is never handed over before an earlier one.
  lastHandOver_ = std::max(lastHandOver_, at);
  return lastHandOver_;
}

void Wire::handOverInGroups(std::int64_t ns) {
  groupings_.push_back({std::max(now_, outEnd_), ns});
}

std::int64_t Wire::programmerReceiveAt() {
  const std::int64_t at = programmerReceiver_.nextByteAt();
  // A stopped programmer takes what came meanwhile when it goes on.
  return holdInput_ && at > holdFrom_ && at < holdUntil_ ? holdUntil_ : at;
}

void Wire::holdDelivery(std::int64_t from, std::int64_t ns, bool input) {
  holdFrom_ = from;
  holdUntil_ = from + ns;
  holdInput_ = input;
}

std::int64_t Wire::realTimeEvent() {
  std::int64_t next = firmware_->nextTimer();
  if (shifting_) {
    // The last byte the program has sent is at the programmer (the ones before it are taken in
    // their order whenever the line is brought up to date), and the transmitter is empty.
    const std::int64_t frame = frameNs(pcDivisor_);
    next = std::min(next, shiftEnd_ + static_cast<std::int64_t>(holding_.size()) * frame);
    if (waitingForRoom_) {
      // The FIFO down to kFifoLow.
      const std::size_t ahead = holding_.size() > kFifoLow ? holding_.size() - kFifoLow - 1 : 0;
      next = std::min(next, shiftEnd_ + static_cast<std::int64_t>(ahead) * frame);
    }
  } else {
    next = std::min(next, programmerReceiveAt());
  }
  // The group coming in is complete when it has its bytes, or its first has waited long enough,
  // or the programmer's last byte is in.
  const std::int64_t first = pcReceiver_.nextByteAt();
  if (first != kNever) {
    const std::int64_t span =
        std::min((kGroupBytes - 1) * frameNs(pcReceiver_.divisor()), kGroupSpanNs);
    next = std::min(next, std::max(first, std::min(first + span, pcReceiver_.lastEnd())));
  }
  return next;
}

void Wire::updateNextEvent() {
  if (realTime_) {
    nextEvent_ = realTimeEvent();
    if (!handOver_.empty()) nextEvent_ = std::min(nextEvent_, handOver_.front().at);
    if (breakOn_ && !breakDetected_) nextEvent_ = std::min(nextEvent_, breakDetectAt_);
    return;
  }
  nextEvent_ = std::min({firmware_->nextTimer(), programmerReceiveAt(), pcReceiver_.nextByteAt()});
  if (!handOver_.empty()) nextEvent_ = std::min(nextEvent_, handOver_.front().at);
  if (shifting_) nextEvent_ = std::min(nextEvent_, shiftEnd_);
  if (breakOn_ && !breakDetected_) nextEvent_ = std::min(nextEvent_, breakDetectAt_);
}

void Wire::open(std::uint16_t divisor) {
  sync();
  pcDivisor_ = divisor;
  pcReceiver_.setDivisor(divisor);
  lineErrors_ = 0;
  stalled_ = false;
  dtr_ = rts_ = true;
  modemChanged();
}

void Wire::close() {
  sync();
  dtr_ = rts_ = false;
  modemChanged();
}

void Wire::setDivisor(std::uint16_t divisor) {
  sync();
  pcDivisor_ = divisor;
  pcReceiver_.setDivisor(divisor);
  updateNextEvent();
}

bool Wire::transmitHoldingEmpty() {
  sync();
  const bool room = holding_.size() < (realTime_ ? kFifoBytes : 1) && !stalled_ && !hungUp_;
  if (room == waitingForRoom_) {
    waitingForRoom_ = !room;
    updateNextEvent();
  }
  return room;
}

bool Wire::transmitterEmpty() {
  sync();
  return hungUp_ || (holding_.empty() && !shifting_ && !stalled_);
}

void Wire::transmit(std::uint8_t byte) {
  sync();
  if (!hungUp_ && hangUpAtWrite_ > 0 && --hangUpAtWrite_ == 0) {
    hungUp_ = true;
    rx_.clear();
    handOver_.clear();
  }
  if (stalled_ || hungUp_) return;  // a stuck transmitter or a dead line takes nothing
  ++written_;
  writtenSum_ = static_cast<std::uint16_t>(writtenSum_ + byte);
  if (!shifting_) {
    startShift(byte, now_);
  } else if (holding_.size() < (realTime_ ? kFifoBytes : 1)) {
    holding_.push_back(byte);
  } else if (!realTime_) {
    // Written over a full holding register, the older byte is lost, as on a UART.
    holding_.back() = byte;
  }
  // (Over a full FIFO the new byte is lost.)
  updateNextEvent();
}

int Wire::receive(std::uint8_t* buffer, int capacity) {
  sync();
  if (rx_.empty() || hungUp_) return 0;
  int n = static_cast<int>(std::min<std::size_t>(rx_.size(), capacity > 0 ? capacity : 0));
  std::copy_n(rx_.begin(), n, buffer);
  rx_.erase(rx_.begin(), rx_.begin() + n);
  return n;
}

bool Wire::hungUp() {
  sync();
  return hungUp_;
}

bool Wire::carrierDetect() {
  sync();
  return carrier_ && !hungUp_;
}

bool Wire::clearToSend() {
  sync();
  return cts_ && !hungUp_;
}

void Wire::modemChanged() {
  firmware_->modemLines(dtr_, rts_, now_);
  updateNextEvent();
}

void Wire::setDtr(bool on) {
  sync();
  dtr_ = on;
  modemChanged();
}

void Wire::setRts(bool on) {
  sync();
  rts_ = on;
  modemChanged();
}

void Wire::setBreak(bool on) {
  sync();
  if (on == breakOn_) return;
  breakOn_ = on;
  // Whatever was on its way is lost in the break; the programmer's receiver looks for a new
  // start once the line is high again.
  programmerReceiver_.restart(now_);
  if (on) {
    // The programmer's receiver takes a line held low for a whole character as a break.
    breakDetectAt_ = now_ + frameNs(programmerDivisor_);
    breakDetected_ = false;
  }
  updateNextEvent();
}

std::uint8_t Wire::lineErrors() {
  sync();
  return lineErrors_;
}

void Wire::clearLineErrors() {
  sync();
  lineErrors_ = 0;
}

std::int64_t Wire::send(const std::uint8_t* bytes, std::size_t count, std::int64_t at) {
  for (std::size_t i = 0; i < count; ++i) {
    std::int64_t start = std::max(at, outEnd_);
    outEnd_ = start + frameNs(programmerDivisor_);
    // A lost character leaves the line idle for its time.
    std::uint16_t frame = frameOf(bytes[i]);
    if (faults_.apply(frame)) pcReceiver_.push({start, programmerDivisor_, frame});
  }
  return std::max(at, outEnd_);
}

void Wire::discardOutput() {
  sync();
  // The byte being shifted out goes on; the ones behind it in the holding register do not.
  holding_.clear();
  updateNextEvent();
}

void Wire::flushOutput(std::int64_t at) {
  pcReceiver_.dropFrom(at);
  outEnd_ = std::max(at, pcReceiver_.lastEnd());
  while (!parityErrorsAt_.empty() && parityErrorsAt_.back() > outEnd_) parityErrorsAt_.pop_back();
}

void Wire::setSpeed(std::uint16_t divisor, std::int64_t) {
  programmerDivisor_ = divisor;
  programmerReceiver_.setDivisor(divisor);
}

void Wire::setClearToSend(bool on, std::int64_t) {
  cts_ = on;
}

void Wire::setCarrier(bool on, std::int64_t) {
  carrier_ = on;
}

void Wire::markLineError(std::int64_t) {
  std::int64_t last = pcReceiver_.lastEnd();
  if (last >= 0) parityErrorsAt_.push_back(last);
}

}  // namespace kt7::sim
