#include "sim/wire.h"

#include <algorithm>

#include "sim/frame.h"

namespace kt7::sim {

Wire::Wire(platform::Clock& clock, const SimOptions& options)
    : clock_(clock),
      faults_(options.bitErrorRate, options.dropRate, options.seed),
      now_(clock.now()) {}

void Wire::advanceTo(std::int64_t t) {
  // Events in time order; at equal times a character ends before a break is seen, and both come
  // before the firmware's own timed actions.
  for (;;) {
    std::int64_t shiftAt = shifting_ ? shiftEnd_ : kNever;
    std::int64_t breakAt = breakOn_ && !breakDetected_ ? breakDetectAt_ : kNever;
    std::int64_t timerAt = firmware_->nextTimer();
    std::int64_t at = std::min({shiftAt, breakAt, timerAt});
    if (at > t) break;
    if (at == shiftAt) {
      finishShift();
    } else if (at == breakAt) {
      breakDetected_ = true;
      firmware_->lineBreak(at);
    } else {
      firmware_->runTimers(at);
    }
  }
  deliverOutput(t);
  updateNextEvent();
}

void Wire::startShift(std::uint8_t byte, std::int64_t at) {
  shifting_ = true;
  shift_ = byte;
  shiftDivisor_ = pcDivisor_;
  shiftStart_ = at;
  shiftEnd_ = at + frameNs(pcDivisor_);
}

void Wire::finishShift() {
  std::int64_t at = shiftEnd_;
  shifting_ = false;
  // A character that overlapped a break never reaches the programmer.
  bool lost = breakOn_ || (shiftStart_ < breakEnd_ && at > breakStart_);
  if (!lost) {
    Received r = sampleFrame(frameOf(shift_), shiftDivisor_, programmerDivisor_);
    firmware_->receive(r.byte, at);
  }
  if (holdingFull_) {
    holdingFull_ = false;
    startShift(holding_, at);
  }
}

void Wire::deliverOutput(std::int64_t t) {
  while (!out_.empty() && out_.front().end <= t) {
    const Outgoing& o = out_.front();
    while (!parityErrorsAt_.empty() && parityErrorsAt_.front() < o.end) parityErrorsAt_.pop_front();
    if (!parityErrorsAt_.empty() && parityErrorsAt_.front() == o.end) {
      parityErrorsAt_.pop_front();
      lineErrors_ |= 0x04;
    }
    std::uint16_t frame = frameOf(o.byte);
    if (faults_.apply(frame)) {
      Received r = sampleFrame(frame, o.divisor, pcDivisor_);
      if (r.framingError) lineErrors_ |= 0x08;
      if (rx_.size() < kWireReceiveLimit)
        rx_.push_back(r.byte);
      else
        lineErrors_ |= 0x02;
    }
    out_.pop_front();
  }
}

void Wire::updateNextEvent() {
  nextEvent_ = firmware_->nextTimer();
  if (shifting_) nextEvent_ = std::min(nextEvent_, shiftEnd_);
  if (breakOn_ && !breakDetected_) nextEvent_ = std::min(nextEvent_, breakDetectAt_);
  if (!out_.empty()) nextEvent_ = std::min(nextEvent_, out_.front().end);
}

void Wire::open(std::uint16_t divisor) {
  sync();
  pcDivisor_ = divisor;
  lineErrors_ = 0;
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
}

bool Wire::transmitHoldingEmpty() {
  sync();
  return !holdingFull_;
}

bool Wire::transmitterEmpty() {
  sync();
  return !holdingFull_ && !shifting_;
}

void Wire::transmit(std::uint8_t byte) {
  sync();
  if (!shifting_) {
    startShift(byte, now_);
    updateNextEvent();
  } else {
    // Written over a full holding register, the older byte is lost, as on a UART.
    holding_ = byte;
    holdingFull_ = true;
  }
}

int Wire::receive(std::uint8_t* buffer, int capacity) {
  sync();
  if (rx_.empty()) return 0;
  int n = static_cast<int>(std::min<std::size_t>(rx_.size(), capacity > 0 ? capacity : 0));
  std::copy_n(rx_.begin(), n, buffer);
  rx_.erase(rx_.begin(), rx_.begin() + n);
  return n;
}

bool Wire::carrierDetect() {
  sync();
  return carrier_;
}

bool Wire::clearToSend() {
  sync();
  return cts_;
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
  if (on) {
    // The programmer's receiver takes a line held low for a whole character as a break.
    breakStart_ = now_;
    breakDetectAt_ = now_ + frameNs(programmerDivisor_);
    breakDetected_ = false;
  } else {
    breakEnd_ = now_;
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
    out_.push_back({start, outEnd_, programmerDivisor_, bytes[i]});
  }
  return std::max(at, outEnd_);
}

void Wire::flushOutput(std::int64_t at) {
  while (!out_.empty() && out_.back().start >= at) out_.pop_back();
  outEnd_ = out_.empty() ? at : out_.back().end;
  while (!parityErrorsAt_.empty() && parityErrorsAt_.back() > outEnd_) parityErrorsAt_.pop_back();
}

void Wire::setSpeed(std::uint16_t divisor, std::int64_t) {
  programmerDivisor_ = divisor;
}

void Wire::setClearToSend(bool on, std::int64_t) {
  cts_ = on;
}

void Wire::setCarrier(bool on, std::int64_t) {
  carrier_ = on;
}

void Wire::markLineError(std::int64_t) {
  if (!out_.empty()) parityErrorsAt_.push_back(out_.back().end);
}

}  // namespace kt7::sim
