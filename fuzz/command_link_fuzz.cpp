// Reply lines from a programmer that sends anything at all, read with readLine, readReply or
// readReplyCarrier over a scripted serial line in (coarse) virtual time. An input is:
//   byte 0  the reader: 0 readLine, 1 readReply, 2 readReplyCarrier (the value modulo 3);
//   byte 1  a stall period p: every p-th byte (at most four of them) arrives 20 ticks after the
//           one before it, all others at once (0: no stalls);
//   rest    the bytes the programmer sends (the first 1,000: the ring never overflows).
// The reader is called until the bytes are used up. Each result is checked against what the
// bytes and their arrival times allow: a reply holds the bytes up to the carriage return or the
// first 100, zero-terminated inside its 101 bytes (the buffer is exactly that long, so that the
// address sanitizer sees any write beyond it); a time-out happens only at a stall or after the
// last byte; exactly the bytes read have left the ring. A failure of the forms with recovery
// must leave the link at 9,600 bits per second with the error window gone, and every call must
// return. Each reply's characters also go through parseDigits.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "coarse_pc.h"
#include "core/kt7.h"
#include "harness/fake_line.h"
#include "link/command_link.h"
#include "link/serial_port.h"

namespace {

using kt7::kReplySize;
using kt7::Kt7;
using kt7::platform::kTickNs;

constexpr std::size_t kMaxBytes = 1000;
constexpr int kMaxStalls = 4;
constexpr std::int64_t kStallNs = 20 * kTickNs;

void check(bool ok, const char* what) {
  if (ok) return;
  std::fprintf(stderr, "command link: %s\n", what);
  std::abort();
}

enum class Reader { Line, Reply, Carrier };

// A wait of `ns` for one character: it certainly succeeds, certainly fails, or lies too close
// to the limit to say.
enum class Wait { Succeeds, Fails, Either };

Wait judge(Reader reader, std::int64_t ns) {
  if (reader == Reader::Carrier) return Wait::Succeeds;  // no limit while the carrier is there
  // The limit is exceeded once a whole tick more than 6 (10) has passed.
  std::int64_t limit = (reader == Reader::Line ? 7 : 11) * kTickNs;
  if (ns < limit - kTickNs / 2) return Wait::Succeeds;
  if (ns > limit + kTickNs / 2) return Wait::Fails;
  return Wait::Either;
}

int read(Reader reader, Kt7& kt, char* buffer) {
  switch (reader) {
    case Reader::Line:
      return kt7::readLine(kt, buffer);
    case Reader::Reply:
      return kt7::readReply(kt, buffer);
    case Reader::Carrier:
      return kt7::readReplyCarrier(kt, buffer);
  }
  return -1;
}

void checkDigits(const char* reply) {
  std::size_t length = std::strlen(reply);
  for (int n = 0; n <= static_cast<int>(length) && n <= 8; ++n) {
    kt7::parseDigits(reply, n, 16);
    kt7::parseDigits(reply, n, 10);
  }
  // Upper-case hexadecimal digits give their ordinary value, truncated to 16 bits.
  std::size_t digits = std::strspn(reply, "0123456789ABCDEF");
  int n = static_cast<int>(digits < 8 ? digits : 8);
  std::string field(reply, static_cast<std::size_t>(n));
  unsigned long value = field.empty() ? 0 : std::strtoul(field.c_str(), nullptr, 16);
  check(kt7::parseDigits(reply, n, 16) == (value & 0xFFFF), "parseDigits of hexadecimal digits");
}

struct Session {
  explicit Session(Reader r) : reader(r) {
    auto owned = std::make_unique<kt7::test::FakeLine>(pc.clock);
    line = owned.get();
    kt.serial.line = std::move(owned);
    kt7::openPort(kt, kt7::kDivisor9600, 0x3F8);
    kt.link.SpeedIndex = 4;  // a recovery must bring both back
    kt.link.LinkSpeed = 115200;
    pc.keys.key(0x1C0D);  // the one key a recovery waits for
  }

  // The bytes and when each arrives.
  void schedule(const std::uint8_t* data, std::size_t size, unsigned period) {
    std::int64_t at = pc.clock.now();
    int stalls = 0;
    for (std::size_t i = 0; i < size; ++i) {
      if (period != 0 && (i + 1) % period == 0 && stalls < kMaxStalls) {
        at += kStallNs;
        ++stalls;
      }
      bytes.push_back(static_cast<char>(data[i]));
      arrival.push_back(at);
      line->arriveAt(at, std::string(1, static_cast<char>(data[i])));
    }
    if (reader == Reader::Carrier) {
      // The carrier drops once everything has arrived, so that the last wait ends.
      std::int64_t drop = at + 5 * kTickNs;
      pc.clock.onIdle([this, drop] {
        if (pc.clock.now() >= drop) line->carrier = false;
      });
    }
  }

  std::size_t arrivedBy(std::int64_t t) const {
    std::size_t n = 0;
    while (n < arrival.size() && arrival[n] <= t) ++n;
    return n;
  }

  // One call of the reader, checked; false once the reader has failed for the last time.
  bool step() {
    auto reply = std::make_unique<char[]>(kReplySize);
    std::memset(reply.get(), '#', kReplySize);
    std::int64_t start = pc.clock.now();
    int result = read(reader, kt, reply.get());
    check(result == 0 || result == -1, "a result other than 0 and -1");

    // The characters this call would take: up to and including a carriage return, or 100.
    std::size_t take = 0;
    bool ended = false;
    while (take < 100 && pos + take < bytes.size()) {
      if (bytes[pos + take++] == kt7::kCr) {
        ended = true;
        break;
      }
    }
    bool complete = ended || take == 100;

    // Walk the waits this call had to make.
    std::int64_t now = start;
    std::size_t stop = pos + take;  // where a failing call must have stopped
    bool mayFail = !complete, maySucceed = complete;
    for (std::size_t i = pos; i < pos + take; ++i) {
      if (arrival[i] <= now) continue;
      Wait w = judge(reader, arrival[i] - now);
      if (w != Wait::Succeeds) {
        mayFail = true;
        stop = i;
        if (w == Wait::Fails) maySucceed = false;
        break;
      }
      now = arrival[i];
    }
    if (result == 0) {
      check(maySucceed, "a reply where the wait should have failed");
      std::size_t chars = ended ? take - 1 : take;
      check(std::memcmp(reply.get(), bytes.data() + pos, chars) == 0, "the reply's characters");
      check(reply[chars] == 0, "the reply's terminating zero");
      checkDigits(reply.get());
      pos += take;
    } else {
      check(mayFail, "a failure where every character was there in time");
      pos = stop;
    }
    if (result == 0 || reader == Reader::Line) {
      // Exactly the bytes read have left the ring; the rest of an over-long line stays.
      std::size_t inRing = kt7::rxCount(kt);
      check(inRing == arrivedBy(pc.clock.now()) - pos, "bytes lost or invented in the ring");
      return result == 0 || pos < bytes.size();
    }
    // A recovery: back to 9,600 bits per second, its key taken, its window gone.
    check(kt.link.SpeedIndex == 0 && kt.link.LinkSpeed == 9600, "the speed after a recovery");
    check(line->breaks >= 1 && line->divisors.back() == 12, "the line after a recovery");
    check(pc.keys.exhausted(), "the recovery did not wait for its key");
    check(pc.console.text(5, 10, 27) == std::string(27, ' '), "the error window stayed");
    return false;
  }

  Reader reader;
  kt7::fuzz::CoarsePc pc;
  Kt7 kt{pc.pc};
  kt7::test::FakeLine* line = nullptr;
  std::vector<char> bytes;
  std::vector<std::int64_t> arrival;
  std::size_t pos = 0;  // the first byte no call has taken
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 2) return 0;
  Session session(static_cast<Reader>(data[0] % 3));
  std::size_t count = size - 2 < kMaxBytes ? size - 2 : kMaxBytes;
  session.schedule(data + 2, count, data[1]);
  // Every call takes at least one byte or fails; a stall costs three failed calls at most.
  std::size_t calls = 0;
  while (session.step()) check(++calls <= count + 4 * kMaxStalls + 2, "the reads never end");
  return 0;
}
