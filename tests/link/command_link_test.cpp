#include "link/command_link.h"

#include <gtest/gtest.h>

#include "link/sim_rig.h"
#include "link_fixture.h"
#include "platform/console/key_codes.h"

namespace kt7::test {
namespace {

using CommandLinkTest = OnFakeLine;

struct LineCase {
  const char* name;
  std::string arriving;
  int result;
  std::string reply;
  int leftInRing;
};

TEST_F(CommandLinkTest, ReadLineTakesAtMostOneHundredCharacters) {
  const LineCase cases[] = {
      {"99 characters and CR", std::string(99, 'a') + "\r", 0, std::string(99, 'a'), 0},
      {"120 characters, no CR", std::string(120, 'b'), 0, std::string(100, 'b'), 20},
      {"an empty line", "\r", 0, "", 0},
      {"a line feed is a character", "\nx\r", 0, "\nx", 0},
      {"the next line stays", "ok\rnext\r", 0, "ok", 5},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    while (rxGet(kt) >= 0) {
    }
    line->arriveNow(c.arriving);
    char reply[kReplySize];
    std::fill(std::begin(reply), std::end(reply), '#');
    int result = readLine(kt, reply);
    EXPECT_EQ(result, c.result);
    EXPECT_EQ(std::string(reply), c.reply);
    // After a line of 100 characters without CR the ring holds the rest of it.
    EXPECT_EQ(rxCount(kt), c.leftInRing);
  }
}

// The limit is more than 6 ticks for readLine and more than 10 for readReply, counted from the
// wait for each character; readReply's failure then recovers the link at once (its break), and
// the recovery's window waits for a key.
TEST_F(CommandLinkTest, ReadsTimeOutAfterMoreThanTheirTicksPerCharacter) {
  struct Case {
    const char* name;
    int (*read)(LinkContext&, char*);
    double limit;
    bool recovers;
  };
  const Case cases[] = {
      {"readLine", &readLine, 6, false},
      {"readReply", &readReply, 10, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::int64_t start = pc.clock.now();
    line->arriveAt(start + ticks(c.limit + 0.9), "a");
    line->arriveAt(start + ticks(c.limit + 0.9) + ticks(c.limit + 0.9), "b\r");
    char reply[kReplySize];
    EXPECT_EQ(c.read(kt, reply), 0);
    EXPECT_STREQ(reply, "ab");

    start = pc.clock.now();
    line->arriveAt(start + ticks(c.limit + 1.05), "late\r");
    if (c.recovers) pc.keys.key(kKeyEnter);
    EXPECT_EQ(c.read(kt, reply), -1);
    const std::int64_t failedAt = c.recovers ? line->breakAt : pc.clock.now();
    EXPECT_GE(failedAt - start, ticks(c.limit + 1));
    EXPECT_LT(failedAt - start, ticks(c.limit + 1.05));
    EXPECT_EQ(line->breaks, c.recovers ? 1 : 0);
    EXPECT_TRUE(pc.keys.exhausted());
    // The late line arrives after all (or the recovery drops it): the next case starts clean.
    readLine(kt, reply);
    line->breaks = 0;
  }
}

TEST_F(CommandLinkTest, SendLineEndsWithCarriageReturn) {
  EXPECT_EQ(sendLine(kt, ""), 0);
  EXPECT_EQ(sendLine(kt, "@v"), 0);
  EXPECT_EQ(line->sent, "\r@v\r");
}

TEST_F(CommandLinkTest, SendFailsAfterMoreThanFiveTicksWithoutRoom) {
  line->holdingEmpty = false;
  std::int64_t start = pc.clock.now();
  EXPECT_EQ(sendLine(kt, "@v"), -1);
  EXPECT_EQ(line->sent, "");
  EXPECT_GE(pc.clock.now() - start, ticks(6));
  EXPECT_LT(pc.clock.now() - start, ticks(6.01));
}

// A reply that never comes: break, the error window until a key, then the link at 9,600.
TEST_F(CommandLinkTest, ReadReplyTimeOutRecoversTheLink) {
  kt.link.SpeedIndex = 4;
  kt.link.LinkSpeed = 115200;
  setDivisor(kt, 1);
  std::string windowText;
  pc.keys.call([&] { windowText = pc.console.text(5, 10, 27) + "|" + pc.console.text(6, 10, 14); })
      .key(kKeyEnter);
  char reply[kReplySize];
  EXPECT_EQ(readReply(kt, reply), -1);
  EXPECT_EQ(windowText, "Comunication error occured!|Press any key.");
  EXPECT_TRUE(pc.keys.exhausted());  // the key was waited for and taken
  EXPECT_EQ(line->breaks, 1);        // nothing arrived during the window: one break only
  EXPECT_EQ(line->divisors.back(), 12);
  EXPECT_EQ(kt.link.SpeedIndex, 0);
  EXPECT_EQ(kt.link.LinkSpeed, 9600);
  EXPECT_EQ(pc.console.text(5, 10, 27), std::string(27, ' '));  // the window is gone again
  EXPECT_EQ(line->sent.back(), '\r');                           // the ping after the recovery
}

// The greeting in each of its forms: what of the answer counts, what a greeting that did not go
// out leaves, and when the link is recovered.
TEST_F(CommandLinkTest, TheGreetingJudgesItsAnswerAsItsFormSays) {
  struct Case {
    const char* name;
    GreetingForm form;
    bool transmitterTakes;
    std::string answer;
    Greeting result;
    int breaks;  // 1: the link was recovered (its window took a key)
    int leftInRing;
  };
  const GreetingForm kPlain{};
  const GreetingForm kAlone{.ackAlone = true};
  const GreetingForm kRecovering{.recovers = true, .ackAlone = true};
  const GreetingForm kEvenUnsent{.readsUnsent = true};
  const Case cases[] = {
      {"ACK", kPlain, true, "\x06\r", Greeting::kAcknowledged, 0, 0},
      {"ACK and more", kPlain, true, "\x06?\r", Greeting::kAcknowledged, 0, 0},
      {"NAK", kPlain, true, "\x15\r", Greeting::kNotAcknowledged, 0, 0},
      {"no answer", kPlain, true, "", Greeting::kNotAcknowledged, 0, 0},
      {"not sent, not read", kPlain, false, "\x06\r", Greeting::kNotSent, 0, 2},
      {"ACK and more, ACK alone wanted", kAlone, true, "\x06?\r", Greeting::kNotAcknowledged, 0, 0},
      {"ACK alone", kAlone, true, "\x06\r", Greeting::kAcknowledged, 0, 0},
      {"ACK alone, recovering", kRecovering, true, "\x06\r", Greeting::kAcknowledged, 0, 0},
      {"ACK and more, recovering", kRecovering, true, "\x06?\r", Greeting::kNotAcknowledged, 1, 0},
      {"not sent, recovering", kRecovering, false, "", Greeting::kNotSent, 1, 0},
      {"not sent, read all the same", kEvenUnsent, false, "\x06\r", Greeting::kAcknowledged, 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    while (rxGet(kt) >= 0) {
    }
    line->breaks = 0;
    line->sent.clear();
    line->holdingEmpty = c.transmitterTakes;
    if (c.breaks != 0) pc.keys.call([&] { line->holdingEmpty = true; }).key(kKeyEnter);
    if (!c.answer.empty()) line->arriveNow(c.answer);
    EXPECT_EQ(greetProgrammer(kt, c.form), c.result);
    EXPECT_EQ(line->breaks, c.breaks);
    EXPECT_TRUE(pc.keys.exhausted());
    EXPECT_EQ(rxCount(kt), c.leftInRing);
    if (c.transmitterTakes) {
      EXPECT_EQ(line->sent.substr(0, 2), "\x05\r");
    }
  }
}

TEST(ParseDigits, GivesThePositionalValueTruncatedTo16Bits) {
  EXPECT_EQ(parseDigits("E7", 2, 16), 231);
  EXPECT_EQ(parseDigits("0401", 4, 16), 1025);
  EXPECT_EQ(parseDigits("0b", 2, 16), 43);  // a lower-case digit as the catalogue has it
  EXPECT_EQ(parseDigits("5b", 2, 16), 123);
  EXPECT_EQ(parseDigits("FFFFF", 5, 16), 0xFFFF);
  EXPECT_EQ(parseDigits("115200", 6, 10), static_cast<std::uint16_t>(115200));
}

}  // namespace
}  // namespace kt7::test

namespace kt7 {
namespace {

// A transmitter that stalls on the line: the next command cannot go out, the link is recovered
// (the port reopened at 9,600 frees the transmitter) and the programmer answers again.
TEST(SendCommand, AStalledTransmitterFailsAndTheRecoveryFreesIt) {
  test::SimRig rig("txstall=S");
  rig.fastLink();
  char reply[kReplySize];
  ASSERT_EQ(sendCommand(rig.kt, "S"), 0);
  ASSERT_EQ(readReply(rig.kt, reply), 0);
  std::int64_t before = rig.clock.now();
  std::string window;
  rig.keys.call([&] { window = rig.text(5, 10, 27); }).key(keyCodeOf('x'));
  EXPECT_EQ(sendCommand(rig.kt, "@v"), -1);
  EXPECT_EQ(window, "Comunication error occured!");
  ASSERT_TRUE(rig.tap->firstBreakAt);
  EXPECT_GE(*rig.tap->firstBreakAt - before, 6 * platform::kTickNs);  // more than 5 ticks
  EXPECT_EQ(rig.link().LinkSpeed, 9600);
  EXPECT_EQ(rig.programmer->wire().pcDivisor(), 12);
  EXPECT_EQ(rig.programmer->wire().programmerDivisor(), 12);
  // Nothing of "@v" reached the programmer; the ping after the recovery did, and is answered.
  EXPECT_EQ(rig.commands(), (std::vector<std::string>{"X02f", "S", "\x05"}));
  ASSERT_EQ(sendCommand(rig.kt, "\x05"), 0);
  ASSERT_EQ(readReply(rig.kt, reply), 0);
  EXPECT_STREQ(reply, "\x06");
}

// The ping says whether the programmer answered it as a greeting: the first line that comes is
// taken for the answer, and it must begin with ACK.
TEST(PingProgrammer, SaysWhetherTheLineThatCameBackBeganWithAck) {
  struct Case {
    const char* name;
    const char* options;
    char before;  // a byte that comes before the answer; 0: none
    bool answered;
  };
  const Case cases[] = {
      {"ACK", "", 0, true},
      {"NAK", "noack", 0, false},
      {"nothing", "silent", 0, false},
      {"a stray byte before the ACK", "", '?', false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    test::SimRig rig(c.options);
    if (c.before != 0) rig.tap->stray = {{1, static_cast<std::uint8_t>(c.before)}};
    EXPECT_EQ(pingProgrammer(rig.kt), c.answered);
    EXPECT_EQ(rig.commands(), std::vector<std::string>{"\x05"});
  }
}

}  // namespace
}  // namespace kt7
