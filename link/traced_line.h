#pragma once
// The serial line with every byte each way, each break and each speed change told to a
// LineTrace; otherwise the line it wraps, unchanged. Before the clock waits, the trace is
// written out. A line opened again after a hang-up goes on in the same trace.
#include <memory>

#include "link/line_trace.h"
#include "platform/serial/serial_line.h"
#include "platform/time/clock.h"

namespace kt7 {

class TracedLine final : public platform::SerialLine, public platform::EventSource {
 public:
  TracedLine(std::unique_ptr<platform::SerialLine> line, std::shared_ptr<LineTrace> trace,
             platform::Clock& clock);
  ~TracedLine() override;
  TracedLine(const TracedLine&) = delete;
  TracedLine& operator=(const TracedLine&) = delete;

  void open(std::uint16_t divisor) override;
  void close() override;
  void setDivisor(std::uint16_t divisor) override;
  bool transmitHoldingEmpty() override { return line_->transmitHoldingEmpty(); }
  bool transmitterEmpty() override { return line_->transmitterEmpty(); }
  void transmit(std::uint8_t byte) override;
  int receive(std::uint8_t* buffer, int capacity) override;
  void discardOutput() override { line_->discardOutput(); }
  bool hungUp() override;
  bool carrierDetect() override { return line_->carrierDetect(); }
  bool clearToSend() override { return line_->clearToSend(); }
  void setDtr(bool on) override { line_->setDtr(on); }
  void setRts(bool on) override { line_->setRts(on); }
  void setBreak(bool on) override;
  bool carriesBreak() const override { return line_->carriesBreak(); }
  std::uint8_t lineErrors() override;
  void clearLineErrors() override {
    toldErrors_ = 0;
    line_->clearLineErrors();
  }

  // EventSource: no events of its own; the trace is written out before each wait.
  std::int64_t nextEventAt() const override { return platform::kNoEvent; }
  void beforeWait() override;

  // A framing line in the trace (an operation begins or ends).
  void note(const std::string& text);

 private:
  std::unique_ptr<platform::SerialLine> line_;
  std::shared_ptr<LineTrace> trace_;
  platform::Clock& clock_;
  bool toldHangUp_ = false;
  std::uint8_t toldErrors_ = 0;  // the line errors told since they were last cleared
};

}  // namespace kt7
