// The simulated programmer's data commands as the PC meets them on the line.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "pc_side.h"
#include "sim/firmware.h"

namespace kt7::sim {
namespace {

// Sends data bytes the way the engines do: one whenever clear-to-send is on and the holding
// register is free; the programmer's bytes are collected meanwhile.
std::string sendPaced(PcSide& pc, const std::vector<std::uint8_t>& data) {
  std::string got;
  for (std::uint8_t b : data) {
    while (!(pc.line->clearToSend() && pc.line->transmitHoldingEmpty())) pc.takeInto(got);
    pc.line->transmit(b);
    pc.takeInto(got);
  }
  return got;
}

std::vector<std::uint8_t> bytes(std::initializer_list<int> values) {
  std::vector<std::uint8_t> v;
  for (int x : values) v.push_back(static_cast<std::uint8_t>(x));
  return v;
}

TEST(FirmwareData, WriteProgramsTheChipAndEndsWithItsLetter) {
  struct Case {
    const char* name;
    const char* options;
    std::string goAhead;  // the reply after the echo
    std::string final;    // the final line, or what arrives of it
  };
  const Case cases[] = {
      {"defaults", "", "Y", "T OK\r"},
      {"STX go-ahead and G", "goahead=stx,final=G", "\x02", "G OK\r"},
      {"final line cut after its letter", "finalcut", "Y", "T"},
      {"no final letter", "nofinal", "Y", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    PcSide pc(c.options);
    EXPECT_EQ(pc.exchange("W000010000013"), "W000010000013");
    EXPECT_EQ(pc.readLine(), c.goAhead);
    std::string got = sendPaced(pc, bytes({0x12, 0x34, 0x56, 0x78}));
    got += pc.collect(10 * kMs);
    EXPECT_EQ(got, c.final);
    auto chip = pc.sim->chip().contents();
    EXPECT_EQ(std::vector<std::uint8_t>(chip.begin() + 0x10, chip.begin() + 0x14),
              bytes({0x12, 0x34, 0x56, 0x78}));
    EXPECT_EQ(chip[0x0F], 0xFF);
    EXPECT_EQ(chip[0x14], 0xFF);
  }
}

TEST(FirmwareData, NoGoAheadMeansNoDataAreTaken) {
  for (const char* form : {"goahead=none", "goahead=other"}) {
    SCOPED_TRACE(form);
    PcSide pc(form);
    EXPECT_EQ(pc.exchange("W000000000001"), "W000000000001");
    EXPECT_EQ(pc.readLine(),
              std::string(form) == "goahead=none" ? std::nullopt : std::optional<std::string>("?"));
    // The programmer is back at its commands.
    EXPECT_EQ(pc.exchange("\x05"), "\x06");
  }
}

TEST(FirmwareData, AFailingByteNamesItsAddressWantedAndFound) {
  struct Case {
    const char* name;
    const char* options;
    char command;
    std::uint8_t sent;  // the second data byte; the chip holds 01 55 03 FF from 0x100
    std::string reply;
  };
  const Case cases[] = {
      // 0x55 cannot become 0xAA: bits would have to rise.
      {"write over a non-blank byte", "", 'W', 0xAA, "F000101 AA 55"},
      {"verify finds a difference", "", 'V', 0xAA, "N000101 AA 55"},
      {"forced failure of a write", "failat=0", 'W', 0x55, "N000100 01 01"},
      {"forced F of a verify", "failat=2,failletter=F", 'V', 0x55, "F000102 03 03"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    PcSide pc(c.options);
    pc.sim->chip().write(0x100, 0x01);
    pc.sim->chip().write(0x101, 0x55);
    pc.sim->chip().write(0x102, 0x03);
    std::string command = std::string(1, c.command) + "000100000103";
    EXPECT_EQ(pc.exchange(command), command);
    EXPECT_EQ(pc.readLine(), "Y");
    pc.pending = sendPaced(pc, bytes({0x01, c.sent, 0x03, 0x04}));
    EXPECT_EQ(pc.readLine(), c.reply);
    // Bytes after the failure were dropped, not taken as commands; the next command is answered.
    EXPECT_EQ(pc.collect(10 * kMs), "");
    EXPECT_EQ(pc.exchange("\x05"), "\x06");
    EXPECT_EQ(pc.sim->chip().read(0x103), 0xFF);
  }
}

// A verifyfail= cell takes its write ("T OK") and then holds other data, which the verify after it
// finds; the cells beside it are as written.
TEST(FirmwareData, AVerifyFailCellTakesItsWriteAndFailsItsVerify) {
  struct Case {
    const char* options;
    std::uint8_t held;  // what 0x101 holds after the write of 02
    std::string verify;
  };
  const Case cases[] = {
      {"verifyfail=101", 0x03, "N000101 02 03"},
      {"verifyfail=101:4D", 0x4D, "N000101 02 4D"},
      {"verifyfail=101:4D,verifyfail=103:00", 0x4D, "N000101 02 4D"},
      {"verifyfail=200", 0x02, "T OK"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.options);
    PcSide pc(c.options);
    for (char op : {'W', 'V'}) {
      std::string command = std::string(1, op) + "000100000103";
      EXPECT_EQ(pc.exchange(command), command);
      EXPECT_EQ(pc.readLine(), "Y");
      pc.pending = sendPaced(pc, bytes({0x01, 0x02, 0x03, 0x04}));
      EXPECT_EQ(pc.readLine(), op == 'W' ? "T OK" : c.verify);
      EXPECT_EQ(pc.sim->chip().read(0x101), c.held);
      EXPECT_EQ(pc.sim->chip().read(0x100), 0x01);
      if (op == 'V') {
        EXPECT_EQ(pc.collect(10 * kMs), "");
      }
    }
  }
}

// A protected sector takes no data: the write stops at its first byte with "F" and the reason,
// even where the byte could be programmed; the bytes before it are on the chip.
TEST(FirmwareData, AWriteIntoAProtectedSectorFails) {
  struct Case {
    const char* name;
    std::uint32_t protectFrom, protectTo;
    std::string reply;
    std::vector<std::uint8_t> after;  // the chip from 0x100 to 0x103
  };
  const Case cases[] = {
      {"protected from the third byte", 0x102, 0x1FF, "F000102 Sector protected",
       bytes({0x01, 0x02, 0xFF, 0xFF})},
      {"protected from the first byte", 0x000, 0x100, "F000100 Sector protected",
       bytes({0xFF, 0xFF, 0xFF, 0xFF})},
      {"protected elsewhere", 0x104, 0x1FF, "T OK", bytes({0x01, 0x02, 0x03, 0x04})},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    PcSide pc("");
    pc.sim->chip().setProtected(c.protectFrom, c.protectTo, true);
    EXPECT_EQ(pc.exchange("W000100000103"), "W000100000103");
    EXPECT_EQ(pc.readLine(), "Y");
    pc.pending = sendPaced(pc, bytes({0x01, 0x02, 0x03, 0x04}));
    EXPECT_EQ(pc.readLine(), c.reply);
    EXPECT_EQ(pc.collect(10 * kMs), "");
    EXPECT_EQ(pc.exchange("\x05"), "\x06");
    auto chip = pc.sim->chip().contents();
    EXPECT_EQ(std::vector<std::uint8_t>(chip.begin() + 0x100, chip.begin() + 0x104), c.after);
  }
}

TEST(FirmwareData, BusyLettersAreLoneBytesBetweenTheData) {
  struct Case {
    const char* options;
    char command;
    std::string letters;
  };
  const Case cases[] = {
      {"busy=3", 'W', "WwW"},
      {"busy=3", 'V', "vvv"},
      {"busy=3,busystray=2", 'W', "WVW"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.options);
    PcSide pc(c.options);
    std::string command = std::string(1, c.command) + "000000000009";
    EXPECT_EQ(pc.exchange(command), command);
    EXPECT_EQ(pc.readLine(), "Y");
    std::string got = sendPaced(pc, std::vector<std::uint8_t>(10, 0xFF));
    got += pc.collect(10 * kMs);
    EXPECT_EQ(got, c.letters + "T OK\r");
  }
}

TEST(FirmwareData, ProgrammingTimeHoldsClearToSendLow) {
  PcSide pc("prog=500");
  pc.exchange("W000000000003");
  pc.readLine();
  std::int64_t begin = pc.clock.now();
  sendPaced(pc, bytes({1, 2, 3, 4}));
  pc.collect(5 * kMs);
  // Four bytes at 9,600 take about 4 ms; three pauses of 0.5 ms come on top of that.
  EXPECT_GE(pc.clock.now() - begin, 4 * frameNs(12) + 3 * 500'000);
  EXPECT_EQ(pc.sim->chip().read(3), 4);
}

TEST(FirmwareData, BlockSumsAnswerWithoutEcho) {
  struct Case {
    const char* options;
    std::string second;  // the answer to the second block command
  };
  // Chip bytes 0..7 are 0..7 and 8 is FF: the blocks add up to 6 and 0x115.
  const Case cases[] = {
      {"", "G020115"},       {"sumbad=2", "G020216"},   {"sumn=2", "N020115"},
      {"sumf=2", "F020115"}, {"sumstray=2", "?020115"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.options);
    PcSide pc(c.options);
    for (std::uint32_t a = 0; a < 8; ++a) pc.sim->chip().write(a, static_cast<std::uint8_t>(a));
    EXPECT_EQ(pc.exchange("s000000000003c"), "G010006");
    EXPECT_EQ(pc.exchange("s000004000008"), c.second);
    pc.sendLine("x");
    EXPECT_EQ(pc.collect(10 * kMs), "");
  }
}

TEST(FirmwareData, StreamReadSendsTheChipAfterTheGoAhead) {
  PcSide pc("");
  for (std::uint32_t a = 0; a < 64; ++a) pc.sim->chip().write(a, static_cast<std::uint8_t>(a * 3));
  EXPECT_EQ(pc.exchange("R000008000027"), "R000008000027");
  EXPECT_EQ(pc.collect(10 * kMs), "");  // nothing before "Y"
  pc.sendLine("Y");
  std::string got = pc.collect(100 * kMs);
  ASSERT_EQ(got.size(), 32u);
  for (std::size_t i = 0; i < got.size(); ++i)
    EXPECT_EQ(static_cast<std::uint8_t>(got[i]), static_cast<std::uint8_t>((i + 8) * 3));
  EXPECT_EQ(pc.exchange("\x05"), "\x06");
}

TEST(FirmwareData, StreamPausesWithinAFewBytesWhileRtsIsLow) {
  PcSide pc("");
  pc.exchange("R000000000FFF");
  pc.sendLine("Y");
  std::string got = pc.collect(20 * kMs);  // about 19 bytes at 9,600
  pc.line->setRts(false);
  std::size_t atDrop = got.size();
  got += pc.collect(200 * kMs);
  EXPECT_LE(got.size(), atDrop + 6);
  std::size_t paused = got.size();
  pc.line->setRts(true);
  got += pc.collect(5'000 * kMs);
  EXPECT_GT(got.size(), paused);
  EXPECT_EQ(got.size(), 0x1000u);
}

TEST(FirmwareData, StalledStreamLeavesTheProgrammerAnswering) {
  PcSide pc("readstall=10");
  pc.exchange("R000000000FFF");
  pc.sendLine("Y");
  EXPECT_EQ(pc.collect(100 * kMs).size(), 10u);
  EXPECT_EQ(pc.exchange("\x05"), "\x06");
}

// Block mode with blocks of 16 bytes ("@b" + 0x0F).
struct BlockReader {
  explicit BlockReader(const char* options) : pc(options) {
    pc.exchange(std::string("@b\x0F"));
    for (std::uint32_t a = 0; a < 256; ++a) pc.sim->chip().write(a, static_cast<std::uint8_t>(a));
  }
  void start(const std::string& command) {
    pc.exchange(command);
    pc.sendLine("Y");
  }
  std::string letter(char c) {
    pc.send(std::string(1, c));
    return pc.collect(50 * kMs);
  }
  PcSide pc;
};

std::string run(std::uint32_t first, std::uint32_t last) {
  std::string s;
  for (std::uint32_t a = first; a <= last; ++a) s.push_back(static_cast<char>(a));
  return s;
}

TEST(FirmwareData, BlockModeEndsBlocksAtTheMaskAndWaitsForLetters) {
  BlockReader r("");
  r.start("R00000A000023");
  EXPECT_EQ(r.pc.collect(50 * kMs), run(0x0A, 0x0F));  // a short first block
  EXPECT_EQ(r.letter('n'), run(0x0A, 0x0F));           // the same block again
  EXPECT_EQ(r.letter('g'), run(0x10, 0x1F));
  EXPECT_EQ(r.letter('g'), run(0x20, 0x23));  // a short last block
  EXPECT_EQ(r.letter('g'), "");               // after the last block only "e" ends it
  EXPECT_EQ(r.letter('e'), "");
  EXPECT_EQ(r.pc.exchange("\x05"), "\x06");
  // No letter is ever taken for a command line of its own.
  EXPECT_EQ(r.letter('q'), "");
  EXPECT_EQ(r.pc.exchange("\x05"), "\x06");
}

TEST(FirmwareData, BlockModeRestartsABlockMidway) {
  BlockReader r("");
  r.start("R000000000FFF");
  std::string got = r.pc.collect(8 * kMs);  // part of the first block
  ASSERT_LT(got.size(), 16u);
  got = r.letter('n');
  // What was already on the wire, then the block from its first byte.
  EXPECT_TRUE(got.ends_with(run(0x00, 0x0F))) << got.size();
  EXPECT_LE(got.size(), 16u + 2);
}

TEST(FirmwareData, BlockFaultsComeAsOptionsSay) {
  BlockReader withheld("blockhold=2:2");
  withheld.start("R000000000FFF");
  EXPECT_EQ(withheld.pc.collect(50 * kMs), run(0, 15));
  EXPECT_EQ(withheld.letter('g'), "");
  EXPECT_EQ(withheld.letter('n'), "");
  EXPECT_EQ(withheld.letter('n'), run(16, 31));

  BlockReader errored("blockerr=1:1");
  errored.start("R000000000FFF");
  EXPECT_EQ(errored.pc.collect(50 * kMs), run(0, 15));
  EXPECT_EQ(errored.pc.line->lineErrors() & 0x04, 0x04);
  errored.pc.line->clearLineErrors();
  EXPECT_EQ(errored.letter('n'), run(0, 15));
  EXPECT_EQ(errored.pc.line->lineErrors(), 0);

  // Block 2 rotated the first time: its last 5 bytes first, the same 16 bytes and sum.
  BlockReader rotated("blockrotate=2:5");
  rotated.start("R000000000FFF");
  EXPECT_EQ(rotated.pc.collect(50 * kMs), run(0, 15));
  EXPECT_EQ(rotated.letter('g'), run(27, 31) + run(16, 26));
  EXPECT_EQ(rotated.pc.line->lineErrors(), 0);
  EXPECT_EQ(rotated.letter('n'), run(16, 31));
  EXPECT_EQ(rotated.letter('g'), run(32, 47));
}

// readpause=: from the named byte of the reads on, the bytes sent meanwhile reach the PC all at
// once when the pause ends, as a stopped program finds them; an "n" sent in the pause cannot
// recall them, and the block asked again follows them.
TEST(FirmwareData, APauseHoldsTheBytesOnTheirWay) {
  BlockReader r("readpause=5:100");
  r.start("R000000000FFF");
  // At 9,600 bits per second the 16-byte block is out after 17 ms.
  EXPECT_EQ(r.pc.collect(50 * kMs), run(0, 3));
  r.pc.send("n");
  EXPECT_EQ(r.pc.collect(40 * kMs), "");
  std::string late = r.pc.collect(200 * kMs);
  EXPECT_EQ(late, run(4, 15) + run(0, 15));
}

// gaps=: the bytes of a read come in groups at the multiples of the given time, nothing in
// between; the programmer's other answers come as they are sent.
TEST(FirmwareData, GapsGroupTheBytesOfARead) {
  PcSide pc("gaps=16");
  for (std::uint32_t a = 0; a < 256; ++a) pc.sim->chip().write(a, static_cast<std::uint8_t>(a));
  EXPECT_EQ(pc.exchange("R000000000063"), "R000000000063");
  pc.sendLine("Y");
  std::string got;
  std::vector<std::int64_t> arrivals;
  const std::int64_t end = pc.clock.now() + 500 * kMs;
  while (pc.clock.now() < end && got.size() < 100) {
    std::size_t before = got.size();
    pc.takeInto(got);
    if (got.size() > before) arrivals.push_back(pc.clock.now());
  }
  EXPECT_EQ(got, run(0, 99));
  ASSERT_GE(arrivals.size(), 4u);  // 104 ms of bytes at 9,600 bits per second
  for (std::size_t i = 1; i < arrivals.size(); ++i)
    EXPECT_GE(arrivals[i] - arrivals[i - 1], 15 * kMs) << i;
  EXPECT_EQ(pc.exchange("\x05"), "\x06");
}

TEST(FirmwareData, ReadEchoFaults) {
  PcSide empty("recho=empty");
  EXPECT_EQ(empty.exchange("R000000000003"), "");
  PcSide partial("recho=partial");
  partial.sendLine("R000000000003");
  EXPECT_EQ(partial.collect(50 * kMs), "R0000");
  PcSide retry("recho=retry");
  EXPECT_EQ(retry.exchange("R000000000003"), std::nullopt);
  EXPECT_EQ(retry.exchange("R000000000003"), "R000000000003");
}

TEST(FirmwareData, ABreakEndsAnyOperation) {
  for (const char* command : {"W000000000FFF", "R000000000FFF"}) {
    SCOPED_TRACE(command);
    PcSide pc("");
    pc.exchange(command);
    if (command[0] == 'R') pc.sendLine("Y");
    pc.collect(20 * kMs);
    pc.line->setBreak(true);
    pc.collect(60 * kMs);
    pc.line->setBreak(false);
    pc.collect(20 * kMs);
    pc.pending.clear();
    EXPECT_EQ(pc.exchange("\x05"), "\x06");
    EXPECT_EQ(pc.sim->firmware().divisor(), kPowerOnDivisor);
  }
}

}  // namespace
}  // namespace kt7::sim
