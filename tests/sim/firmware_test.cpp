#include "sim/firmware.h"

#include <gtest/gtest.h>

#include <numeric>

#include "pc_side.h"
#include "sim/frame.h"

namespace kt7::sim {
namespace {

const std::optional<std::string> kNoReply = std::nullopt;

struct Exchange {
  const char* name;
  const char* options;
  std::string command;
  std::optional<std::string> reply;
};

// One command line, one reply line (or none within the time a reply would take).
TEST(Firmware, AnswersCommandLines) {
  const Exchange cases[] = {
      {"greeting", "", "\x05", "\x06"},
      {"greeting refused", "noack", "\x05", "\x15"},
      {"silent", "silent", "\x05", kNoReply},
      {"version 40", "", "@v", "\x28"},
      {"version 20", "fw=20", "@v", "\x14"},
      {"version 0 does not know the command", "fw=0", "@v", kNoReply},
      {"block mode, version 20", "fw=20", "@b", "@b"},
      {"block mode with length", "", std::string("@b\xFF"), std::string("@b\xFF")},
      {"block mode with a CR-like length", "", std::string("@b\x07"), std::string("@b\x07")},
      {"block mode refused", "noblock", std::string("@b\xFF"), "?"},
      {"block mode unknown below 20", "fw=19", "@b", "?"},
      {"leaving block mode", "", "@n", kNoReply},
      {"speed change", "", "X1Ff", kNoReply},
      {"speed code in lower case", "", "X0ff", "?"},
      {"speed change without its letter", "", "X1F", "?"},
      {"set-up", "", "T25QM03B403B4nb19J000", "T25QM03B403B4nb19J000"},
      {"set-up with 21 characters", "", "TB8JJ000000800b19J00F&", "TB8JJ000000800b19J00F&"},
      {"set-up refused", "refuse=T", "T25QM03B403B4nb19J000", "T25QM03B403B4nb19J001"},
      {"set-up too short", "", "T25QM03B403B4nb19J00", "?"},
      {"set-up with a bad width letter", "", "T25QM03B403B4nx19J000", "?"},
      {"set-up with a bad size digit", "", "T2ZQM03B403B4nb19J000", "?"},
      {"ID of the default chip", "", "S", "S070031"},
      {"ID of a named chip", "chip=AM29F002BT", "S", "S0100B0"},
      {"ID overridden", "id=0401a4", "S", "S0401a4"},
      {"verify voltages", "", "PIJK", "PIJK"},
      {"one verify voltage", "", "PH00", "PH00"},
      {"verify voltage letter out of range", "", "PAJK", "?"},
      {"verify voltages too short", "", "PIJ", "?"},
      {"verify voltages refused", "refuse=P", "PHL0", "PHL1"},
      {"upload header", "", "$02FF0404", "$02FF0404"},
      {"upload header malformed", "", "$02FG0404", "?"},
      {"unknown command", "", "Q", "?"},
      {"empty line", "", "", "?"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    PcSide pc(c.options);
    EXPECT_EQ(pc.exchange(c.command), c.reply);
    EXPECT_EQ(pc.sim->log().commands(), std::vector<std::string>{c.command});
  }
}

TEST(Firmware, BlockModeFollowsTheCommands) {
  PcSide pc("");
  const Firmware& fw = pc.sim->firmware();
  EXPECT_FALSE(fw.blockMode());
  pc.exchange(std::string("@b\x3F"));
  EXPECT_TRUE(fw.blockMode());
  EXPECT_EQ(fw.blockLength(), 64);
  pc.sendLine("@n");
  pc.drainTransmitter();
  EXPECT_FALSE(fw.blockMode());
  pc.exchange("@b");
  EXPECT_EQ(fw.blockLength(), 256);
}

TEST(Firmware, AnswersTheGreetingFromTheNthOn) {
  PcSide pc("ackfrom=3");
  EXPECT_EQ(pc.exchange("\x05"), kNoReply);
  EXPECT_EQ(pc.exchange("\x05"), kNoReply);
  EXPECT_EQ(pc.exchange("\x05"), "\x06");
  EXPECT_EQ(pc.exchange("\x05"), "\x06");
}

TEST(Firmware, FallsSilentFromAGivenCommand) {
  PcSide pc("silentfrom=T");
  EXPECT_EQ(pc.exchange("\x05"), "\x06");
  EXPECT_EQ(pc.exchange("T25QM03B403B4nb19J000"), kNoReply);
  EXPECT_EQ(pc.exchange("\x05"), kNoReply);
}

// The set-up gives the chip its size (2^d KiB from the code's second character) and width.
TEST(Firmware, SetUpConfiguresTheChip) {
  struct Case {
    const char* options;
    const char* command;
    std::uint32_t size;
    bool word;
  };
  const Case cases[] = {
      {"", "T11UJ000000000b00J000", 2 * 1024, false},
      {"", "T49QM01C900000w32J001F", 512 * 1024, true},
      {"", "TBCJJJ0400100eb19J00F", 4096 * 1024, false},
      {"refuse=T", "T49QM01C900000w32J001F", 32 * 1024, false},
      {"", "T4", 32 * 1024, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.command);
    PcSide pc(c.options);
    pc.exchange(c.command);
    EXPECT_EQ(pc.sim->chip().size(), c.size);
    EXPECT_EQ(pc.sim->chip().wordWide(), c.word);
  }
}

// "X" + code + "f" switches after the line; the next exchange runs at the new speed.
TEST(Firmware, SwitchesSpeedByCode) {
  struct Case {
    const char* command;
    std::uint16_t divisor;
  };
  const Case cases[] = {{"X1Ff", 12}, {"X0Ff", 6}, {"X07f", 3},
                        {"X05f", 2},  {"X02f", 1}, {"X03f", 12}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.command);
    PcSide pc("");
    pc.sendLine(c.command);
    pc.drainTransmitter();
    EXPECT_EQ(pc.sim->wire().programmerDivisor(), c.divisor);
    pc.line->setDivisor(c.divisor);
    EXPECT_EQ(pc.exchange("\x05"), "\x06");
  }
}

TEST(Firmware, LogsSpeedChangesAsBitsPerSecond) {
  PcSide pc("");
  pc.sendLine("X05f");
  pc.drainTransmitter();
  const SimEvent& e = pc.sim->log().events.back();
  EXPECT_EQ(e.kind, SimEventKind::kSpeed);
  EXPECT_EQ(e.value, 57600);
}

std::string fullPattern() {
  std::string p(256, '\0');
  std::iota(p.begin(), p.end(), '\0');
  return p;
}

// A speed test the way the PC runs it: the command at the old speed, its own divisor changed
// about 11 ms later, then the pattern.
struct SpeedTest : PcSide {
  using PcSide::PcSide;
  std::string run(const char* command, std::uint16_t divisor) {
    sendLine(command);
    clock.advance(11 * kMs);
    line->setDivisor(divisor);
    return collect(150 * kMs);
  }
};

TEST(Firmware, SendsTheTestPatternAtTheNewSpeed) {
  SpeedTest pc("");
  EXPECT_EQ(pc.run("X07t", 3), fullPattern());
  EXPECT_EQ(pc.run("X02t", 1), fullPattern());
  EXPECT_EQ(pc.line->lineErrors(), 0);
  // A PC that stays behind gets garbage: its faster receiver frames a byte at every falling
  // edge of the line, more than one per character.
  std::string garbled = pc.run("X05t", 1);
  EXPECT_GT(garbled.size(), 256u);
  EXPECT_LE(garbled.size(), 5 * 256u);
  EXPECT_NE(garbled, fullPattern());
  EXPECT_EQ(pc.line->lineErrors() & 0x08, 0x08);
}

// The pattern starts 30 ms after the line, when the PC has long changed its speed.
TEST(Firmware, StartsThePatternAfterASettlingPause) {
  SpeedTest pc("");
  pc.sendLine("X02t");
  pc.drainTransmitter();
  std::int64_t lineIn = pc.clock.now();
  pc.line->setDivisor(1);
  std::string got;
  while (got.empty()) pc.takeInto(got);
  std::int64_t firstByte = pc.clock.now() - lineIn;
  EXPECT_GE(firstByte, kPatternDelayNs + frameNs(1));
  EXPECT_LT(firstByte, kPatternDelayNs + frameNs(1) + 10'000);
}

TEST(Firmware, PatternFaults) {
  auto sum = [](const std::string& p) {
    return std::accumulate(p.begin(), p.end(), 0,
                           [](int s, char c) { return s + static_cast<std::uint8_t>(c); });
  };
  auto wrongBytes = [](const std::string& p) {
    int n = 0;
    for (std::size_t i = 0; i < p.size(); ++i) n += static_cast<std::uint8_t>(p[i]) != i;
    return n;
  };
  {
    SCOPED_TRACE("patternerr=2: the first two tests at 115,200 carry one wrong byte");
    SpeedTest pc("patternerr=2");
    EXPECT_EQ(pc.run("X05t", 2), fullPattern());
    std::string first = pc.run("X02t", 1), second = pc.run("X02t", 1);
    EXPECT_EQ(wrongBytes(first), 1);
    EXPECT_EQ(wrongBytes(second), 1);
    EXPECT_GT(sum(first), 0);
    EXPECT_LE(sum(first), 32767);
    EXPECT_EQ(pc.run("X02t", 1), fullPattern());
  }
  {
    SCOPED_TRACE("patterncut=10");
    SpeedTest pc("patterncut=10");
    EXPECT_EQ(pc.run("X07t", 3), fullPattern().substr(0, 10));
  }
  {
    SCOPED_TRACE("patternhigh=115200: the 16-bit sum goes above 32,767 at that speed only");
    SpeedTest pc("patternhigh=115200");
    EXPECT_EQ(pc.run("X05t", 2), fullPattern());
    std::string high = pc.run("X02t", 1);
    EXPECT_EQ(high.size(), 256u);
    EXPECT_GT(sum(high), 32767);
  }
  {
    SCOPED_TRACE("patternnone=57600,patternnone=115200");
    SpeedTest pc("patternnone=57600,patternnone=115200");
    EXPECT_EQ(pc.run("X07t", 3), fullPattern());
    EXPECT_EQ(pc.run("X05t", 2), "");
    EXPECT_EQ(pc.run("X02t", 1), "");
  }
}

// An image upload as the PC sends it: a byte whenever clear-to-send is on and the holding
// register is free, until the programmer's first byte.
struct Upload : PcSide {
  using PcSide::PcSide;
  std::string image = std::string(464, '\0');
  int sent = 0;
  int ctsDrops = 0;

  std::optional<std::string> run(const char* header, std::int64_t limit = 2'000 * kMs) {
    for (std::size_t i = 0; i < image.size(); ++i) image[i] = static_cast<char>(i * 13 + 1);
    if (exchange(header) != header) return std::nullopt;
    bool cts = true;
    std::string got;
    std::int64_t end = clock.now() + limit;
    while (got.empty() && clock.now() < end) {
      bool now = line->clearToSend();
      ctsDrops += cts && !now;
      cts = now;
      if (sent < static_cast<int>(image.size()) && cts && line->transmitHoldingEmpty())
        line->transmit(static_cast<std::uint8_t>(image[sent++]));
      takeInto(got);
    }
    pending = got;
    return readLine();
  }
  std::uint16_t sumOf(int n) const {
    std::uint16_t s = 0;
    for (int i = 0; i < n; ++i)
      s = static_cast<std::uint16_t>(s + static_cast<std::uint8_t>(image[i]));
    return s;
  }
};

TEST(Firmware, TakesAnImagePacedByClearToSend) {
  Upload pc("");
  EXPECT_EQ(pc.run("$01CF2020"), "T");
  EXPECT_EQ(pc.sent, 464);
  // The UART holds one byte behind the one on the line, so two go out per pause.
  EXPECT_GE(pc.ctsDrops, 464 / 2 - 1);
  ASSERT_EQ(pc.sim->log().uploads.size(), 1u);
  const UploadRecord& u = pc.sim->log().uploads[0];
  EXPECT_EQ(u.header, "$01CF2020");
  EXPECT_EQ(u.bytes, 464u);
  EXPECT_EQ(u.sum, pc.sumOf(464));
  EXPECT_EQ(u.verdict, 'T');
  EXPECT_EQ(pc.exchange("\x05"), "\x06");
}

TEST(Firmware, RefusesAnUploadAtOnce) {
  Upload pc("refuse=upload");
  std::optional<std::string> reply = pc.run("$01CF2020");
  ASSERT_TRUE(reply);
  EXPECT_EQ(reply->substr(0, 1), "F");
  EXPECT_EQ(pc.sim->log().uploads.at(0).verdict, 'F');
  EXPECT_LE(pc.sent, 2);
  EXPECT_EQ(pc.exchange("\x05"), "\x06");
}

// "F" after the 100th byte ends the upload; the bytes still on their way are no command.
TEST(Firmware, RefusesAnUploadAfterItsKthByte) {
  Upload pc("uploadfail=100");
  std::optional<std::string> reply = pc.run("$01CF2020");
  ASSERT_TRUE(reply);
  EXPECT_EQ(reply->substr(0, 1), "F");
  EXPECT_GT(reply->size(), 1u);  // with a reason
  EXPECT_EQ(pc.sim->log().uploads.at(0).bytes, 100u);
  EXPECT_EQ(pc.sim->log().uploads.at(0).sum, pc.sumOf(100));
  EXPECT_LE(pc.sent, 102);
  EXPECT_EQ(pc.exchange("\x05"), "\x06");
  EXPECT_EQ(pc.sim->log().commands().back(), "\x05");
}

TEST(Firmware, ClearToSendHeldLowStopsTheUpload) {
  Upload pc("cts=low");
  EXPECT_EQ(pc.run("$01CF2020", 1'000 * kMs), kNoReply);
  EXPECT_EQ(pc.sent, 0);
  EXPECT_TRUE(pc.sim->log().uploads.empty());
}

// A break in the middle of an image puts the programmer back to reading commands.
TEST(Firmware, BreakEndsAnUpload) {
  PcSide plain("");
  EXPECT_EQ(plain.exchange("$01CF2020"), "$01CF2020");
  plain.send(std::string(50, '\x11'));
  plain.drainTransmitter();
  plain.line->setBreak(true);
  plain.clock.advance(3 * platform::kTickNs);
  plain.line->setBreak(false);
  EXPECT_EQ(plain.exchange("\x05"), "\x06");
  ASSERT_EQ(plain.sim->log().uploads.size(), 1u);
  EXPECT_EQ(plain.sim->log().uploads[0].bytes, 50u);
  EXPECT_EQ(plain.sim->log().uploads[0].verdict, 0);
}

}  // namespace
}  // namespace kt7::sim
