#include "sim/wire.h"

#include <gtest/gtest.h>

#include "pc_side.h"
#include "sim/frame.h"
#include "sim/line_receiver.h"

namespace kt7::sim {
namespace {

constexpr std::uint16_t kDivisors[] = {12, 6, 3, 2, 1};

TEST(Frame, EqualSpeedsGiveEveryByteBack) {
  for (std::uint16_t d : kDivisors) {
    for (int b = 0; b < 256; ++b) {
      FramedByte r{};
      ASSERT_TRUE(frameAlone(frameOf(static_cast<std::uint8_t>(b)), d, d, r));
      ASSERT_EQ(r.byte, b) << "divisor " << d;
      ASSERT_FALSE(r.framingError);
      ASSERT_EQ(r.at, frameNs(d));
    }
  }
}

// A receiver at another speed gets other bytes for most of them (or none: a slower one may find
// the line high again in the middle of the start bit); a faster one samples its stop bit inside
// the frame and sees framing errors.
TEST(Frame, DifferentSpeedsGarble) {
  for (std::uint16_t sender : kDivisors) {
    for (std::uint16_t receiver : kDivisors) {
      if (sender == receiver) continue;
      SCOPED_TRACE(testing::Message() << sender << " -> " << receiver);
      int same = 0, framing = 0;
      for (int b = 0; b < 256; ++b) {
        FramedByte r{};
        if (!frameAlone(frameOf(static_cast<std::uint8_t>(b)), sender, receiver, r)) continue;
        same += r.byte == b;
        framing += r.framingError;
      }
      EXPECT_LT(same, 64);
      if (receiver < sender) {
        EXPECT_GT(framing, 0);
      }
    }
  }
}

TEST(Frame, CharacterTimes) {
  EXPECT_EQ(frameNs(12), 1'041'667);  // 9,600 bits per second
  EXPECT_EQ(frameNs(1), 86'806);      // 115,200
}

struct WireTest : ::testing::Test {
  PcSide pc{""};
  Wire& wire = pc.sim->wire();
};

// The holding register empties into the shift register at once; each character then takes ten
// bit times on the line.
TEST_F(WireTest, TransmitterRegistersBehaveAsAUart) {
  EXPECT_TRUE(wire.transmitHoldingEmpty());
  EXPECT_TRUE(wire.transmitterEmpty());
  wire.transmit('A');
  EXPECT_TRUE(wire.transmitHoldingEmpty());
  EXPECT_FALSE(wire.transmitterEmpty());
  wire.transmit('B');
  EXPECT_FALSE(wire.transmitHoldingEmpty());
  pc.clock.advance(frameNs(12) - 1);
  EXPECT_FALSE(wire.transmitHoldingEmpty());
  pc.clock.advance(1);
  EXPECT_TRUE(wire.transmitHoldingEmpty());
  EXPECT_FALSE(wire.transmitterEmpty());
  pc.clock.advance(frameNs(12));
  EXPECT_TRUE(wire.transmitterEmpty());
  EXPECT_EQ(pc.sim->firmware().divisor(), 12);
}

// ENQ and CR take a character time each; the programmer answers when the CR is in, and its ACK
// arrives one character time later, its CR one more.
TEST_F(WireTest, SameSpeedsDeliverExactBytesInTime) {
  std::int64_t t0 = pc.clock.now();
  wire.transmit(0x05);
  wire.transmit('\r');
  std::int64_t ackAt = t0 + 3 * frameNs(12);
  pc.clock.waitUntil(ackAt - 1);
  EXPECT_EQ(pc.collect(0), "");
  EXPECT_EQ(wire.received(), 0u);
  pc.clock.waitUntil(ackAt);
  std::uint8_t b[4];
  ASSERT_EQ(wire.receive(b, 4), 1);
  EXPECT_EQ(b[0], 0x06);
  pc.clock.waitUntil(ackAt + frameNs(12));
  ASSERT_EQ(wire.receive(b, 4), 1);
  EXPECT_EQ(b[0], '\r');
  EXPECT_EQ(wire.lineErrors(), 0);
}

// The same exchange with the PC at 115,200: what the programmer sends at 9,600 comes in garbled,
// with a framing error: a byte at each falling edge, two in ACK's frame and three in CR's.
TEST_F(WireTest, DifferentSpeedsGarbleAndSetTheFramingError) {
  pc.sendLine("\x05");  // at 9,600: the programmer understands it
  pc.drainTransmitter();
  wire.setDivisor(1);
  std::string got = pc.collect(10 * kMs);
  EXPECT_EQ(got, std::string(5, '\0'));
  EXPECT_EQ(wire.lineErrors() & 0x08, 0x08);
  wire.clearLineErrors();
  EXPECT_EQ(wire.lineErrors(), 0);
  // And the programmer cannot read what the PC sends at 115,200: no line, no answer.
  std::size_t lines = pc.sim->log().commands().size();
  pc.sendLine("\x05");
  EXPECT_EQ(pc.collect(10 * kMs), "");
  EXPECT_EQ(pc.sim->log().commands().size(), lines);
}

// A break longer than a character puts the programmer back to 9,600 bits per second.
TEST_F(WireTest, BreakResetsTheProgrammerTo9600) {
  pc.sendLine("X02f");
  pc.drainTransmitter();
  wire.setDivisor(1);
  EXPECT_EQ(pc.exchange("\x05"), "\x06");
  EXPECT_EQ(pc.sim->firmware().divisor(), 1);

  wire.setBreak(true);
  EXPECT_TRUE(wire.breakOn());
  pc.clock.advance(3 * platform::kTickNs);
  wire.setBreak(false);
  EXPECT_EQ(pc.sim->firmware().divisor(), 12);
  EXPECT_EQ(pc.sim->log().count(SimEventKind::kBreak), 1);
  wire.open(12);
  EXPECT_EQ(pc.exchange("\x05"), "\x06");
}

// A line held low for less than a character is no break.
TEST_F(WireTest, ShortBreakIsNotSeen) {
  pc.sendLine("X02f");
  pc.drainTransmitter();
  wire.setBreak(true);
  pc.clock.advance(frameNs(1) - 1);
  wire.setBreak(false);
  EXPECT_EQ(pc.sim->log().count(SimEventKind::kBreak), 0);
  EXPECT_EQ(pc.sim->firmware().divisor(), 1);
}

// A break also drops what the programmer was about to send and the half-assembled line.
TEST_F(WireTest, BreakAbortsOutputAndLineAssembly) {
  pc.sendLine("X1Ft");  // the pattern would start 30 ms later
  pc.send("@");         // half a line
  pc.drainTransmitter();
  wire.setBreak(true);
  pc.clock.advance(3 * platform::kTickNs);
  wire.setBreak(false);
  EXPECT_EQ(pc.collect(100 * kMs), "");
  EXPECT_EQ(pc.exchange("\x05"), "\x06");
}

TEST_F(WireTest, ProgrammerSeesDtrAndRts) {
  wire.close();
  EXPECT_FALSE(wire.dtr());
  wire.open(12);
  wire.setRts(false);
  std::vector<std::pair<SimEventKind, long>> seen;
  for (const auto& e : pc.sim->log().events)
    if (e.kind == SimEventKind::kDtr || e.kind == SimEventKind::kRts)
      seen.emplace_back(e.kind, e.value);
  const std::vector<std::pair<SimEventKind, long>> expected = {
      {SimEventKind::kDtr, 1}, {SimEventKind::kRts, 1},  // PcSide opened the port
      {SimEventKind::kDtr, 0}, {SimEventKind::kRts, 0}, {SimEventKind::kDtr, 1},
      {SimEventKind::kRts, 1}, {SimEventKind::kRts, 0}};
  EXPECT_EQ(seen, expected);
}

struct CarrierCase {
  const char* options;
  int bytesSent;
  bool carrier;
};

TEST(WireCarrier, FollowsTheOptions) {
  const CarrierCase cases[] = {
      {"", 10, true},
      {"nocarrier", 0, false},
      {"carrierlost=5", 4, true},
      {"carrierlost=5", 5, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << c.options << " after " << c.bytesSent);
    PcSide pc(c.options);
    pc.send(std::string(static_cast<std::size_t>(c.bytesSent), 'x'));
    pc.drainTransmitter();
    EXPECT_EQ(pc.line->carrierDetect(), c.carrier);
  }
}

// hangup=N: once the N-th byte from the PC has reached the programmer the line is gone for good:
// no carrier, nothing more arrives (an answer on its way included), nothing more is taken, and
// nothing is left to wait for in the transmitter.
TEST(WireHangUp, CutsTheLineForGood) {
  PcSide pc("hangup=2");
  pc.sendLine("\x05");  // the greeting's two bytes; its answer would come after them
  pc.drainTransmitter();
  EXPECT_TRUE(pc.line->hungUp());
  EXPECT_FALSE(pc.line->carrierDetect());
  EXPECT_FALSE(pc.line->clearToSend());
  EXPECT_FALSE(pc.line->transmitHoldingEmpty());
  EXPECT_TRUE(pc.line->transmitterEmpty());
  EXPECT_EQ(pc.collect(50 * kMs), "");
  EXPECT_EQ(pc.sim->firmware().log().commands(), std::vector<std::string>{"\x05"});

  PcSide whole("hangup=3");
  EXPECT_EQ(whole.exchange("\x05"), "\x06");
  EXPECT_FALSE(whole.line->hungUp());
}

// Bit errors and lost bytes on the way to the PC, the same for the same seed.
TEST(WireFaults, AreRandomButReproducible) {
  auto patternThrough = [](const std::string& options) {
    PcSide pc(options);
    pc.sendLine("X1Ft");
    return pc.collect(400 * kMs);
  };
  std::string clean = patternThrough("");
  ASSERT_EQ(clean.size(), 256u);
  // A flipped start or stop bit moves the receiver's framing, so a few bytes more or fewer.
  std::string noisy = patternThrough("ber=0.01,seed=3");
  EXPECT_NEAR(static_cast<double>(noisy.size()), 256, 8);
  EXPECT_NE(noisy, clean);
  EXPECT_EQ(patternThrough("ber=0.01,seed=3"), noisy);
  EXPECT_NE(patternThrough("ber=0.01,seed=4"), noisy);
  std::string dropped = patternThrough("drop=0.1,seed=3");
  EXPECT_LT(dropped.size(), 256u);
  EXPECT_GT(dropped.size(), 150u);
  EXPECT_EQ(patternThrough("drop=1"), "");
}

}  // namespace
}  // namespace kt7::sim

namespace kt7::sim {
namespace {

// Falling edges in a character sent alone or after another: the idle or stop level before its
// start bit is high.
int fallingEdges(std::uint8_t byte) {
  std::uint16_t frame = frameOf(byte);
  int edges = 0, before = 1;
  for (int k = 0; k < 10; ++k) {
    int level = (frame >> k) & 1;
    edges += before == 1 && level == 0;
    before = level;
  }
  return edges;
}

// The speed test pattern (0, 1, ..., 255) sent by the programmer at one speed and received by
// a PC that stays at another: each receiver frames at its own rate.
TEST(WireMismatch, ReceiversFrameAtTheirOwnSpeed) {
  // A receiver at 9,600 takes a character per 1.04 ms, about one per twelve of 115,200's, less
  // the starts it finds to be glitches (the line high again in the middle of the start bit).
  {
    PcSide pc("");
    pc.sendLine("X02t");  // understood at 9,600; the programmer sends at 115,200
    pc.drainTransmitter();
    std::string got = pc.collect(kPatternDelayNs + 256 * frameNs(1) + frameNs(12));
    EXPECT_EQ(got.size(), 19u);
    EXPECT_EQ(pc.collect(100 * kMs), "") << "nothing more after the sender's time";
    EXPECT_EQ(pc.line->lineErrors() & 0x08, 0x08);
  }
  // A receiver at 115,200 frames 0x00 with a framing error at every falling edge of a 9,600
  // character: one to five each.
  {
    PcSide pc("");
    pc.sendLine("X1Ft");
    pc.drainTransmitter();
    pc.line->setDivisor(1);
    std::string got = pc.collect(kPatternDelayNs + 257 * frameNs(12));
    int edges = 0;
    for (int b = 0; b < 256; ++b) edges += fallingEdges(static_cast<std::uint8_t>(b));
    EXPECT_EQ(got, std::string(static_cast<std::size_t>(edges), '\0'));
    EXPECT_EQ(fallingEdges(0x00), 1);
    EXPECT_EQ(fallingEdges(0x55), 5);
    EXPECT_EQ(pc.line->lineErrors() & 0x08, 0x08);
  }
}

// Faults on the way to the programmer: a lost or garbled character spoils its command line, the
// same way for the same seed.
TEST(WireFaults, TowardsTheProgrammerToo) {
  auto heard = [](const std::string& options) {
    PcSide pc(options);
    for (int i = 0; i < 100; ++i) pc.sendLine("S");
    pc.drainTransmitter();
    pc.collect(10 * kMs);
    int understood = 0;
    for (const std::string& line : pc.sim->log().commands()) understood += line == "S";
    return understood;
  };
  EXPECT_EQ(heard(""), 100);
  EXPECT_EQ(heard("pcdrop=1"), 0);
  int noisy = heard("pcber=0.02,seed=5");
  EXPECT_LT(noisy, 100);
  EXPECT_GT(noisy, 25);
  EXPECT_EQ(heard("pcber=0.02,seed=5"), noisy);
  int dropped = heard("pcdrop=0.1,seed=5");
  EXPECT_LT(dropped, 100);
  EXPECT_GT(dropped, 50);
}

// From the line txstall= names on, the PC's transmitter keeps its byte: nothing goes out until
// the port is opened again.
TEST(WireStall, TransmitterStopsAfterTheNamedCommandUntilReopened) {
  PcSide pc("txstall=S");
  EXPECT_EQ(pc.exchange("@v"), "\x28");
  EXPECT_EQ(pc.exchange("S"), "S070031");
  EXPECT_FALSE(pc.line->transmitHoldingEmpty());
  EXPECT_FALSE(pc.line->transmitterEmpty());
  pc.line->transmit(0x05);
  pc.clock.advance(100 * kMs);
  EXPECT_FALSE(pc.line->transmitHoldingEmpty());
  EXPECT_EQ(pc.collect(10 * kMs), "");
  pc.line->open(12);
  EXPECT_TRUE(pc.line->transmitHoldingEmpty());
  EXPECT_EQ(pc.exchange("\x05"), "\x06");
}

// A clock that moves only when the test moves it, real or virtual by the test's choice.
class SteppedClock final : public platform::Clock {
 public:
  explicit SteppedClock(bool isVirtual) : virtual_(isVirtual) {}
  std::int64_t now() override { return t; }
  void poll(bool) override {}
  void waitUntil(std::int64_t deadline) override { t = std::max(t, deadline); }
  std::int64_t skipIdlePasses(std::int64_t, std::int64_t, std::int64_t) override { return 0; }
  bool isVirtual() const override { return virtual_; }
  std::int64_t t = 0;

 private:
  bool virtual_;
};

// In real time each wake-up costs the program far more than a character, so the wire announces
// only what the program waits for: the PC's UART takes 64 bytes ahead (a FIFO) and wakes a
// waiting sender when 16 are left, a command's line is announced when its last character is at
// the programmer, and the reply comes in as a group. In virtual time nothing of it changes:
// one holding register, an event for every character.
TEST(WireInRealTime, AnnouncesWhatTheProgramWaitsFor) {
  for (bool isVirtual : {true, false}) {
    SCOPED_TRACE(isVirtual ? "virtual time" : "real time");
    SteppedClock clock(isVirtual);
    std::string error;
    auto sim = SimulatedProgrammer::create(clock, "", testChips, error);
    ASSERT_TRUE(sim) << error;
    auto line = sim->line();
    line->open(12);  // the programmer's speed at power-up
    const std::int64_t frame = frameNs(12);

    int taken = 0;
    while (taken < 100 && line->transmitHoldingEmpty()) {
      line->transmit('Z');
      ++taken;
    }
    EXPECT_EQ(taken, isVirtual ? 2 : 65);
    if (!isVirtual) {
      EXPECT_EQ(clock.nextEvent(clock.t), 48 * frame);
    }
    clock.t += 100 * frame;
    EXPECT_TRUE(line->transmitHoldingEmpty());
    line->transmit('\r');  // ends the line of Z's, which is refused
    clock.t += 10 * frame;
    std::uint8_t refusal[256];
    EXPECT_EQ(line->receive(refusal, sizeof refusal), 2);

    // A command, then the waits of a program for its reply: each wait ends at the next event.
    const std::int64_t sent = clock.t;
    for (std::uint8_t c : {'S', '\r'}) {
      EXPECT_TRUE(line->transmitHoldingEmpty());  // the second into the holding register
      line->transmit(c);
    }
    std::string reply;
    int wakeUps = 0;
    while (reply.find("S070031\r") == std::string::npos && wakeUps < 100) {
      const std::int64_t next = clock.nextEvent(clock.t);
      ASSERT_NE(next, platform::kNoEvent) << reply;
      clock.t = next;
      ++wakeUps;
      std::uint8_t bytes[64];
      int n = line->receive(bytes, sizeof bytes);
      reply.append(reinterpret_cast<const char*>(bytes), static_cast<std::size_t>(n));
    }
    EXPECT_NE(reply.find("S070031\r"), std::string::npos) << reply;
    // The reply is complete when its eight characters have followed the command's two,
    // whichever way the program was woken.
    EXPECT_GE(clock.t, sent + 10 * frame - frame / 10);
    EXPECT_LE(clock.t, sent + 10 * frame);
    if (isVirtual) {
      EXPECT_GE(wakeUps, 8);
    } else {
      EXPECT_LE(wakeUps, 3);
    }
  }
}

}  // namespace
}  // namespace kt7::sim
