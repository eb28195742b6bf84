#pragma once
// link/ -- the serial line to the programmer.
// Duty: the driver and its receive ring, ticks and delays, the command protocol with its
// time-outs, speed negotiation, the program upload, the trace and the link recovery. How:
// every wait is a loop of passes over the line (line_wait.h), in virtual or real time alike;
// a failure returns -1 and the caller reports it. May touch: screen/, core/, platform/ through
// a LinkContext; the status panel only through its hook.
//
// The line protocol with the programmer: command lines ended by carriage return, reply lines of
// at most 100 characters, per-character time-outs, and the link recovery after a failure.
#include <cstdint>

#include "core/protocol_words.h"
#include "link/link_recovery.h"

namespace kt7 {

struct LinkContext;

using protocol::kAck;
using protocol::kCr;
using protocol::kEnq;
// The Esc key's character, which the operation flows look for.
inline constexpr char kEsc = 0x1B;
// A reply buffer: 100 characters and the terminating zero.
inline constexpr int kReplySize = 101;

// One character; fails after more than 5 ticks without room in the transmitter.
int sendCharRaw(LinkContext& kt, char c);
// As sendCharRaw, recovering the link on failure.
int sendChar(LinkContext& kt, char c);
// The text and a carriage return, stopping at the first character that fails.
int sendLine(LinkContext& kt, const char* text);
// As sendLine with sendChar.
int sendCommand(LinkContext& kt, const char* text);
// One reply line into `buffer` (kReplySize bytes); fails after more than 6 ticks per character.
int readLine(LinkContext& kt, char* buffer);
// As readLine with 10 ticks, recovering the link on failure.
int readReply(LinkContext& kt, char* buffer);
// As readLine with no time limit while the carrier is present; recovers when it drops, and when
// the wait ends on Esc or on the programmer's silence in a run without keys (open_wait.h).
int readReplyCarrier(LinkContext& kt, char* buffer);
// How a greeting is sent and what of its answer counts.
struct GreetingForm {
  bool recovers = false;  // sendCommand and readReply, and the recovery after a wrong answer
  bool ackAlone = false;  // the answer must be ACK alone, not only begin with it
  bool readsUnsent =
      false;  // the answer is read (and judged) even when the greeting did not go out
};
enum class Greeting { kAcknowledged, kNotAcknowledged, kNotSent };
// The greeting (ENQ) and its answer, in `form`.
Greeting greetProgrammer(LinkContext& kt, GreetingForm form = {});
// The greeting after a failed exchange: true when the line that came back began with ACK (most
// callers do not look).
bool pingProgrammer(LinkContext& kt);
// Waits until everything has been sent, for a second at most: a line that never drains must not
// hang the program.
void drainTransmitter(LinkContext& kt);
// The value of n digits in radix r, truncated to 16 bits.
std::uint16_t parseDigits(const char* text, int n, int r);

}  // namespace kt7
