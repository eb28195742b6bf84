#include "link/speed.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "link/command_link.h"
#include "link/sim_rig.h"
#include "platform/unwind.h"
#include "screen/screen.h"

namespace kt7 {
namespace {

using test::SimRig;

std::vector<std::string> speedTests(const SimRig& rig) {
  return rig.commandsStartingWith("X");
}

struct Negotiation {
  const char* name;
  const char* options;
  std::vector<std::string> tests;  // the "X..t" commands in order
  std::int32_t linkSpeed;
  std::int16_t blockMask;
};

TEST(NegotiateSpeed, ReachesTheFastestSpeedThatPassesAndSizesTheBlocks) {
  const std::vector<std::string> perfect = {"X07t", "X05t", "X02t", "X02t", "X02t"};
  const Negotiation cases[] = {
      {"a perfect programmer", "", perfect, 115200, 0x3F},
      {"two clean and one faulty at the top", "patternerr=1", perfect, 115200, 0x1F},
      {"one clean and two faulty", "patternerr=2", perfect, 115200, 0x0F},
      {"three faulty", "patternerr=3", perfect, 115200, 0x0F},
      {"patterns cut after 10 bytes still pass", "patterncut=10", perfect, 115200, 0x3F},
  };
  for (const Negotiation& c : cases) {
    SCOPED_TRACE(c.name);
    SimRig rig(c.options);
    EXPECT_EQ(negotiateSpeed(rig.kt), 0);
    EXPECT_EQ(speedTests(rig), c.tests);
    EXPECT_EQ(rig.link().LinkSpeed, c.linkSpeed);
    EXPECT_EQ(rig.link().SpeedIndex, 4);
    EXPECT_EQ(rig.link().BlockMask, c.blockMask);
    // Both ends of the line run at the same speed.
    EXPECT_EQ(rig.programmer->wire().pcDivisor(), 1);
    EXPECT_EQ(rig.programmer->wire().programmerDivisor(), 1);
  }
}

// A USB adapter hands received bytes over in packets, 16 ms apart (its latency timer): the
// patterns still come through whole, and nothing of one is left to be taken for the next
// pattern or for the answer to the next command.
TEST(NegotiateSpeed, PatternsInPacketsComeThroughWhole) {
  SimRig rig;
  rig.tap->handOverEveryNs = 16'000'000;
  EXPECT_EQ(negotiateSpeed(rig.kt), 0);
  EXPECT_EQ(speedTests(rig), (std::vector<std::string>{"X07t", "X05t", "X02t", "X02t", "X02t"}));
  EXPECT_EQ(rig.link().LinkSpeed, 115200);
  EXPECT_EQ(rig.link().BlockMask, 0x3F);
  char reply[kReplySize] = {};
  ASSERT_EQ(sendLine(rig.kt, "S"), 0);
  ASSERT_EQ(readLine(rig.kt, reply), 0);
  EXPECT_STREQ(reply, "S070031");
}

// The negotiation's way out when nothing better was found: one break, both ends at 9,600 bits
// per second, 8-byte blocks, and the link's record naming that speed.
void expectBackAt9600WithSmallBlocks(SimRig& rig) {
  EXPECT_EQ(rig.programmer->log().count(sim::SimEventKind::kBreak), 1);
  EXPECT_EQ(rig.link().LinkSpeed, 9600);
  EXPECT_EQ(rig.link().SpeedIndex, 0);
  EXPECT_EQ(rig.link().BlockMask, 0x07);
  EXPECT_EQ(rig.programmer->wire().pcDivisor(), 12);
  EXPECT_EQ(rig.programmer->wire().programmerDivisor(), 12);
}

TEST(NegotiateSpeed, APatternSummingAbove32767IsAFailedAttempt) {
  // Every test at 115,200 fails this way: the speed drops back and climbs again until the
  // twentieth failed attempt; then both ends go back to 9,600, the one speed they are known to
  // share, and Baud_Rate names the speed the line runs at.
  SimRig rig("patternhigh=115200");
  EXPECT_EQ(negotiateSpeed(rig.kt), 0);
  std::vector<std::string> tests = speedTests(rig);
  ASSERT_GE(tests.size(), 5u);
  EXPECT_EQ(std::vector<std::string>(tests.begin(), tests.begin() + 5),
            (std::vector<std::string>{"X07t", "X05t", "X02t", "X05t", "X02t"}));
  EXPECT_EQ(std::count(tests.begin(), tests.end(), "X02t"), 20);
  expectBackAt9600WithSmallBlocks(rig);
  // The programmer answers at that speed.
  rig.settle();
  const char enq[] = {kEnq, 0};
  char reply[kReplySize] = {};
  EXPECT_EQ(sendLine(rig.kt, enq), 0);
  EXPECT_EQ(readLine(rig.kt, reply), 0);
  EXPECT_EQ(reply[0], kAck);
}

TEST(NegotiateSpeed, SilenceAfterManyFailuresFallsBackTo9600WithSmallBlocks) {
  SimRig rig("patternnone=38400,patternnone=19200,patternnone=9600");
  EXPECT_EQ(negotiateSpeed(rig.kt), 0);
  EXPECT_EQ(speedTests(rig),
            (std::vector<std::string>{"X07t", "X0Ft", "X1Ft", "X1Ft", "X1Ft", "X1Ft", "X1Ft"}));
  expectBackAt9600WithSmallBlocks(rig);
}

// Block mode after the negotiation: "@b" with the block length the negotiation found, or alone
// for firmware 20, which takes blocks of 256 bytes.
TEST(NegotiateSpeed, EntersBlockModeWithTheNegotiatedLength) {
  struct Case {
    const char* options;
    std::string command;
    std::int16_t blockMask;
    std::size_t blockLength;
  };
  const Case cases[] = {
      {"patternerr=1", "@b\x1F", 0x1F, 32},
      {"fw=20", "@b", 0xFF, 256},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.options);
    SimRig rig(c.options);
    rig.link().BlockModeOn = 1;
    EXPECT_EQ(negotiateSpeed(rig.kt), 0);
    EXPECT_EQ(rig.commands().back(), c.command);
    EXPECT_EQ(rig.link().BlockMask, c.blockMask);
    EXPECT_TRUE(rig.programmer->firmware().blockMode());
    EXPECT_EQ(rig.programmer->firmware().blockLength(), c.blockLength);
    EXPECT_EQ(rig.link().BlockModeOn, 1);
  }
}

TEST(NegotiateSpeed, BlockModeRefusedFourTimesIsSwitchedOff) {
  SimRig rig("noblock");
  rig.link().BlockModeOn = 1;
  EXPECT_EQ(negotiateSpeed(rig.kt), 0);
  rig.settle();
  std::vector<std::string> sent = rig.commands();
  ASSERT_GE(sent.size(), 5u);
  EXPECT_EQ(std::vector<std::string>(sent.end() - 5, sent.end()),
            (std::vector<std::string>{"@b?", "@b?", "@b?", "@b?", "@n"}));
  EXPECT_EQ(rig.link().BlockModeOn, 0);
}

TEST(NegotiateSpeed, ATestCommandThatCannotGoOutFails) {
  SimRig rig;
  rig.tap->blockTransmitter = true;
  rig.keys.key(keyCodeOf('x'));  // closes "Comunication error occured!"
  EXPECT_EQ(negotiateSpeed(rig.kt), -1);
  EXPECT_EQ(rig.link().LinkSpeed, 9600);
  EXPECT_EQ(rig.link().SpeedIndex, 0);
}

TEST(SelectSpeed, ListsFiveSpeedsOrThreeForOldFirmware) {
  struct Case {
    const char* options;
    std::vector<std::string> labels;
  };
  const Case cases[] = {
      {"fw=40", {" 9600bps", "19200bps", "38400bps", "57600bps", "115200bps"}},
      {"fw=25", {" 9600bps", "19200bps", "38400bps"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.options);
    SimRig rig(c.options);
    EXPECT_THROW(selectSpeed(rig.kt), platform::InputExhausted);
    EXPECT_EQ(rig.text(3, 6, 27), "Select communication speed.");
    int n = static_cast<int>(c.labels.size());
    for (int i = 0; i < n; ++i)
      EXPECT_EQ(rig.text(4 + i, 6, static_cast<int>(c.labels[i].size())), c.labels[i]);
    EXPECT_EQ(rig.attr(3, 4), 0x30);
    EXPECT_EQ(rig.attr(4 + n, 41), 0x30);  // the bottom of the frame
    EXPECT_NE(rig.attr(5 + n, 41), 0x30);  // and nothing below it
    EXPECT_EQ(rig.attr(4, 5), 0x70);       // the cursor starts on the first entry
    EXPECT_EQ(rig.attr(4, 40), 0x70);
  }
}

}  // namespace
}  // namespace kt7

namespace kt7 {
namespace {

using test::SimRig;

// The bytes the PC took between two moments.
std::size_t receivedBetween(const SimRig& rig, std::int64_t from, std::int64_t to) {
  std::size_t n = 0;
  for (const auto& b : rig.tap->received) n += b.at >= from && b.at < to;
  return n;
}

// A PC whose UART cannot leave 9,600 bits per second: the pattern of "X07t" comes at 38,400
// and its receiver frames one character for about four of the programmer's, garbled but adding
// up to more than 0, so the test passes; every later command reaches the programmer at the
// wrong speed, unreadable, so no pattern comes, until the break puts both ends back at 9,600.
TEST(NegotiateSpeed, APcThatCannotLeave9600FollowsTheRealFraming) {
  SimRig rig;
  rig.tap->stuckAt9600 = true;
  EXPECT_EQ(negotiateSpeed(rig.kt), 0);
  EXPECT_EQ(speedTests(rig), std::vector<std::string>{"X07t"});
  const auto& events = rig.programmer->log().events;
  auto firstOf = [&](sim::SimEventKind kind) {
    for (const auto& e : events)
      if (e.kind == kind) return e.at;
    return std::int64_t{-1};
  };
  std::int64_t breakAt = firstOf(sim::SimEventKind::kBreak);
  ASSERT_GT(breakAt, 0);
  std::size_t framed = receivedBetween(rig, firstOf(sim::SimEventKind::kCommand), breakAt);
  EXPECT_EQ(framed, 64u);  // of the 256 the programmer sent
  EXPECT_EQ(rig.programmer->log().count(sim::SimEventKind::kBreak), 1);
  EXPECT_EQ(rig.link().LinkSpeed, 9600);
  EXPECT_EQ(rig.link().SpeedIndex, 0);
  EXPECT_EQ(rig.link().BlockMask, 0x07);
  EXPECT_EQ(rig.programmer->wire().programmerDivisor(), 12);
}

}  // namespace
}  // namespace kt7
