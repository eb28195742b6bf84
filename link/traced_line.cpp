/*
 * Each call goes on to the wrapped line, and the ones worth recording also leave a mark in the
 * shared trace, stamped by the clock. What the PC does is noted before it is passed on; what the
 * line reports is noted after it has answered. The object registers itself with the clock so that
 * beforeWait is called, and takes itself off again on destruction, so the clock must outlive it.
 */
#include "link/traced_line.h"

#include <cstdio>
#include <string>

namespace kt7 {
namespace {

std::string speedOf(std::uint16_t divisor) {
  return divisor > 0 ? std::to_string(115200 / divisor) + " bits per second" : "divisor 0";
}

}  // namespace

TracedLine::TracedLine(std::unique_ptr<platform::SerialLine> line, std::shared_ptr<LineTrace> trace,
                       platform::Clock& clock)
    : line_(std::move(line)), trace_(std::move(trace)), clock_(clock) {
  clock_.addEventSource(*this);
}

TracedLine::~TracedLine() {
  clock_.removeEventSource(*this);
}

void TracedLine::open(std::uint16_t divisor) {
  trace_->note("line opened at " + speedOf(divisor), clock_.now());
  line_->open(divisor);
}

void TracedLine::close() {
  trace_->note("line closed", clock_.now());
  line_->close();
}

void TracedLine::setDivisor(std::uint16_t divisor) {
  trace_->note("speed " + speedOf(divisor), clock_.now());
  line_->setDivisor(divisor);
}

void TracedLine::transmit(std::uint8_t byte) {
  trace_->sent(byte, clock_.now());
  line_->transmit(byte);
}

int TracedLine::receive(std::uint8_t* buffer, int capacity) {
  // The bytes of one call share one time, so the trace does not show gaps between them.
  const int n = line_->receive(buffer, capacity);
  if (n > 0) {
    const std::int64_t at = clock_.now();
    for (int i = 0; i < n; ++i) trace_->received(buffer[i], at);
  }
  return n;
}

bool TracedLine::hungUp() {
  const bool gone = line_->hungUp();
  if (gone && !toldHangUp_) {
    toldHangUp_ = true;
    trace_->note("the line hung up", clock_.now());
    // Written out at once, without waiting for the next beforeWait.
    trace_->flush();
  }
  return gone;
}

void TracedLine::setBreak(bool on) {
  trace_->note(on ? "break on" : "break off", clock_.now());
  line_->setBreak(on);
}

std::uint8_t TracedLine::lineErrors() {
  const std::uint8_t errors = line_->lineErrors();
  // Told only when the value changes: 0x02 read twice gives one note, 0x0A after it another. A
  // reading of 0 leaves toldErrors_ alone; clearLineErrors resets it.
  if (errors != 0 && errors != toldErrors_) {
    toldErrors_ = errors;
    char text[64];
    std::snprintf(text, sizeof text, "line errors 0x%02X (overrun 02, parity 04, framing 08)",
                  errors);
    trace_->note(text, clock_.now());
  }
  return errors;
}

void TracedLine::beforeWait() {
  trace_->beforeWait(clock_.now());
}

void TracedLine::note(const std::string& text) {
  trace_->note(text, clock_.now());
}

}  // namespace kt7
