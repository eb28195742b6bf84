#include "link/command_link.h"

#include "core/link_context.h"
#include "link/line_wait.h"
#include "link/open_wait.h"
#include "link/serial_port.h"
#include "link/tick_counter.h"

namespace kt7 {
namespace {

// A reply line read into `buffer`, with a time-out of more than `limit` ticks per character
// (0: none; the wait ends only as an open wait does, on carrier loss, Esc or silence).
int readInto(LinkContext& kt, char* buffer, int limit) {
  OpenWait wait;
  if (limit == 0) beginOpenWait(kt, wait);
  for (int i = 0; i < kReplySize - 1; ++i) {
    if (limit > 0) {
      if (!awaitRingByteTicks(kt, limit)) return -1;
    } else {
      // Passes until a byte comes, looking at the keys and the silence when the open wait
      // asks to; the jumps over idle passes stop there.
      for (;;) {
        std::int64_t passes = kNoPassLimit;
        if (pollLine(
                kt, [&] { return rxCount(kt) != 0; }, passes, wait.nextKeyLook))
          break;
        if (openWaitEnds(kt, wait)) return -1;
      }
      openWaitActivity(kt, wait);
    }
    buffer[i] = static_cast<char>(rxGet(kt));
    if (buffer[i] == kCr) {
      buffer[i] = 0;
      return 0;
    }
  }
  // The rest of an over-long line stays in the ring for whoever reads next.
  buffer[kReplySize - 1] = 0;
  return 0;
}

template <int (*Send)(LinkContext&, char)>
int sendText(LinkContext& kt, const char* text) {
  kt.lastCommand = text;
  for (const char* p = text; *p; ++p)
    if (Send(kt, *p) < 0) return -1;
  return Send(kt, kCr);
}

}  // namespace

int sendCharRaw(LinkContext& kt, char c) {
  if (!awaitTransmitRoom(kt, 5)) return -1;
  writeTransmitRegister(kt, static_cast<std::uint8_t>(c));
  return 0;
}

int sendChar(LinkContext& kt, char c) {
  if (sendCharRaw(kt, c) == 0) return 0;
  recoverLink(kt);
  return -1;
}

int sendLine(LinkContext& kt, const char* text) {
  return sendText<sendCharRaw>(kt, text);
}

int sendCommand(LinkContext& kt, const char* text) {
  return sendText<sendChar>(kt, text);
}

int readLine(LinkContext& kt, char* buffer) {
  return readInto(kt, buffer, 6);
}

int readReply(LinkContext& kt, char* buffer) {
  if (readInto(kt, buffer, 10) == 0) return 0;
  recoverLink(kt);
  return -1;
}

int readReplyCarrier(LinkContext& kt, char* buffer) {
  if (readInto(kt, buffer, 0) == 0) return 0;
  recoverLink(kt);
  return -1;
}

Greeting greetProgrammer(LinkContext& kt, GreetingForm form) {
  const bool sent = (form.recovers ? sendCommand(kt, protocol::kGreeting)
                                   : sendLine(kt, protocol::kGreeting)) == 0;
  if (!sent && !form.readsUnsent) return Greeting::kNotSent;
  char reply[kReplySize];
  const bool read = (form.recovers ? readReply(kt, reply) : readLine(kt, reply)) == 0;
  // An answer that came is judged even when the greeting did not go out.
  if (read && reply[0] == kAck && (!form.ackAlone || reply[1] == 0)) return Greeting::kAcknowledged;
  if (read && form.recovers) recoverLink(kt);
  return sent ? Greeting::kNotAcknowledged : Greeting::kNotSent;
}

bool pingProgrammer(LinkContext& kt) {
  // Nobody can answer on a line that has hung up.
  if (lineHungUp(kt)) return false;
  waitTicks(kt, 1);
  return greetProgrammer(kt, {.readsUnsent = true}) == Greeting::kAcknowledged;
}

void drainTransmitter(LinkContext& kt) {
  awaitTransmitterEmpty(kt, 18);
}

std::uint16_t parseDigits(const char* text, int n, int r) {
  std::uint16_t value = 0;
  for (int i = 0; i < n; ++i) {
    int c = static_cast<unsigned char>(text[i]);
    int digit = c < 'A' ? c - '0' : c - 'A' + 10;
    std::uint32_t power = 1;
    for (int k = 0; k < n - 1 - i; ++k) power *= static_cast<std::uint32_t>(r);
    value = static_cast<std::uint16_t>(value + static_cast<std::uint32_t>(digit) * power);
  }
  return value;
}

}  // namespace kt7
