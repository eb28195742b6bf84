#pragma once
// A UART's receiver at the end of a line: it frames characters at its own speed from whatever
// the sender puts on the line. It waits for a falling edge, checks the start bit in its middle,
// samples the middle of each of its own bit times and re-arms at the middle of its stop bit.
// At equal speeds it gives back every character as sent; a receiver slower than the sender
// frames one character from several of the sender's (a 256-byte pattern at 115,200 bits per
// second, 22 ms long, gives 19 at 9,600: one per 1.04 ms, less the starts that prove to be
// glitches); a faster one frames a character, mostly 0x00 with a framing error, at each falling
// edge inside one of the sender's characters.
#include <cstdint>
#include <deque>

#include "sim/frame.h"

namespace kt7::sim {

// One character on the line as the sender sent it.
struct LineFrame {
  std::int64_t start;
  std::uint16_t divisor;  // the sender's speed
  std::uint16_t bits;     // as frameOf gives them, bit errors applied
  std::int64_t end() const { return start + frameNs(divisor); }
};

struct FramedByte {
  std::uint8_t byte;
  bool framingError;  // the stop bit was 0 where sampled
  std::int64_t at;    // the end of the receiver's stop bit
};

class LineReceiver {
 public:
  explicit LineReceiver(std::uint16_t divisor) : divisor_(divisor) {}

  // The receiver's own speed; a character not yet complete is framed at the new one.
  void setDivisor(std::uint16_t divisor) { divisor_ = divisor; }
  std::uint16_t divisor() const { return divisor_; }

  // A character onto the line: in time order, none starting before the one before it ended.
  void push(const LineFrame& frame) { frames_.push_back(frame); }
  // The characters whose sending has not begun by `at` never go out.
  void dropFrom(std::int64_t at);
  // Everything on the line is lost (a break holds it low); the receiver looks for a new start
  // from `at` on.
  void restart(std::int64_t at);
  // When the receiver completes its next character; the largest time when nothing on the line
  // makes one.
  std::int64_t nextByteAt();
  // The next character when it is complete by `t`.
  bool take(std::int64_t t, FramedByte& out);
  // The end of the last character on the line; -1 when there is none.
  std::int64_t lastEnd() const { return frames_.empty() ? -1 : frames_.back().end(); }

 private:
  int levelAt(std::int64_t t) const;
  std::int64_t findEdge(std::int64_t from) const;
  void forget(std::int64_t before);

  std::uint16_t divisor_;
  std::deque<LineFrame> frames_;
  // The character before the first one kept: where it ended and its stop bit's level.
  std::int64_t lastEnd_ = -1;
  int lastStop_ = 1;
  std::int64_t searchFrom_ = 0;
  std::int64_t edge_ = -1;  // the start edge found; -1 while none is
};

// What a receiver at `receiverDivisor` frames from one character sent alone at `senderDivisor`
// (the first of the characters it frames); false when it sees no valid start at all.
bool frameAlone(std::uint16_t frame, std::uint16_t senderDivisor, std::uint16_t receiverDivisor,
                FramedByte& out);

}  // namespace kt7::sim
