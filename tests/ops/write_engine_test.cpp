#include <gtest/gtest.h>

#include <numeric>

#include "ops/engines.h"
#include "ops/ops_rig.h"
#include "sim/sim_log.h"
#include "testing/scripted_input.h"

namespace kt7::test {
namespace {

std::uint16_t sumOf(const std::vector<std::uint8_t>& bytes) {
  return static_cast<std::uint16_t>(std::accumulate(bytes.begin(), bytes.end(), 0u));
}

// The buffer addresses whose bytes reach the chip, for each bus, width and lane.
TEST(WriteEngine, SendsTheLanesOfTheBus) {
  struct Case {
    const char* name;
    const char* part;
    int busSize, romNumber;
    std::vector<int> addresses;  // of device bytes 0 to 7, buffer start 0
  };
  const Case cases[] = {
      {"8-bit, byte bus", "HN27C256HG", 1, 0, {0, 1, 2, 3, 4, 5, 6, 7}},
      {"8-bit, 16-bit bus, ROM 1", "HN27C256HG", 2, 1, {1, 3, 5, 7, 9, 11, 13, 15}},
      {"8-bit, 32-bit bus, ROM 2", "HN27C256HG", 4, 2, {2, 6, 10, 14, 18, 22, 26, 30}},
      {"16-bit, 16-bit bus", "Am27C4096", 2, 0, {0, 1, 2, 3, 4, 5, 6, 7}},
      {"16-bit, 32-bit bus, ROM 1", "Am27C4096", 4, 1, {2, 3, 6, 7, 10, 11, 14, 15}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    OpsRig rig(std::string("chip=") + c.part);
    OpsRig::EngineRun run;
    rig.engine(
        run,
        [&](Kt7& kt) {
          selectPart(kt, c.part);
          kt.device.BusSize = static_cast<std::int16_t>(c.busSize);
          kt.device.RomNumber = static_cast<std::int16_t>(c.romNumber);
          fillBuffer(kt, 0, 64, opsPattern);
        },
        [](Kt7& kt) { return writeEngine(kt, 0, 7, 0); });
    rig.run();
    EXPECT_EQ(run.result, 0);
    std::vector<std::uint8_t> want;
    for (int a : c.addresses) want.push_back(opsPattern(a));
    EXPECT_EQ(rig.chip(0, 8), want);
    EXPECT_EQ(rig.chip(8, 1), std::vector<std::uint8_t>{0xFF});
    EXPECT_EQ(run.checkSum, sumOf(want));
  }
}

TEST(WriteEngine, CommandBytesAndBar) {
  struct Case {
    const char* name;
    const char* part;
    std::int32_t start, end;
    const char* command;
    std::uint32_t bytes;
    int cells;
  };
  const Case cases[] = {
      {"a whole 32 KiB device", "HN27C256HG", 0, 0x7FFF, "W000000007FFF", 32768, 40},
      {"a word device's end made odd", "Am27C4096", 0, 0xFFE, "W000000000FFF", 4096, 40},
      {"60 bytes", "HN27C256HG", 0x100, 0x13B, "W00010000013B", 60, 40},
      {"10 bytes", "HN27C256HG", 0x100, 0x109, "W000100000109", 10, 10},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    OpsRig rig(std::string("prog=0,chip=") + c.part);
    OpsRig::EngineRun run;
    rig.engine(
        run,
        [&](Kt7& kt) {
          selectPart(kt, c.part);
          fillBuffer(kt, 0, 0x10000, [](std::int64_t a) { return static_cast<std::uint8_t>(a); });
        },
        [&](Kt7& kt) { return writeEngine(kt, c.start, c.end, c.start); });
    rig.run();
    EXPECT_EQ(run.result, 0);
    EXPECT_EQ(rig.commandsStartingWith("W"), std::vector<std::string>{c.command});
    // Exactly the range was programmed.
    std::vector<std::uint8_t> want;
    for (std::uint32_t i = 0; i < c.bytes; ++i)
      want.push_back(static_cast<std::uint8_t>(c.start + i));
    EXPECT_EQ(rig.chip(static_cast<std::uint32_t>(c.start), c.bytes), want);
    EXPECT_EQ(rig.chip(static_cast<std::uint32_t>(c.start) + c.bytes, 1),
              std::vector<std::uint8_t>{0xFF});
    EXPECT_EQ(run.cells, c.cells);
    EXPECT_EQ(run.checkSum, sumOf(want));
    char shown[8];
    std::snprintf(shown, sizeof shown, "%04X", sumOf(want));
    EXPECT_EQ(run.sumShown, shown);
    EXPECT_EQ(run.tones, 0);
  }
}

TEST(WriteEngine, BusyLettersChangeNothing) {
  OpsRig rig("busy=100");
  OpsRig::EngineRun run;
  rig.engine(
      run, [](Kt7& kt) { fillBuffer(kt, 0, 0x1000, opsPattern); },
      [](Kt7& kt) { return writeEngine(kt, 0, 0xFFF, 0); });
  rig.run();
  EXPECT_EQ(run.result, 0);
  EXPECT_EQ(run.row13, "");
  EXPECT_EQ(rig.chip(0xFFF, 1), std::vector<std::uint8_t>{opsPattern(0xFFF)});
}

TEST(WriteEngine, FailuresShowTheProgrammersReason) {
  struct Case {
    const char* name;
    const char* options;
    const char* reason;  // the text after "NG : "
  };
  const Case cases[] = {
      {"N with a reason", "failat=5", "000005 "},
      // The chip holds 0x00 at 0x10: no byte but 0x00 can be written there.
      {"a write over a non-blank chip", "", "000010 "},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    OpsRig rig(c.options);
    OpsRig::EngineRun run;
    rig.engine(
        run,
        [&](Kt7& kt) {
          rig.programmer().chip().write(0x10, 0x00);
          fillBuffer(kt, 0, 0x100, [](std::int64_t) { return 0x5A; });
        },
        [](Kt7& kt) { return writeEngine(kt, 0, 0xFF, 0); });
    rig.keys().type("x");
    rig.run();
    EXPECT_EQ(run.result, -1);
    // "l=" and the buffer address of the next byte to be sent, then the programmer's line.
    ASSERT_TRUE(run.row13.starts_with("l=")) << run.row13;
    std::uint32_t next = std::stoul(run.row13.substr(2, 6), nullptr, 16);
    std::uint32_t failed = std::stoul(std::string(c.reason).substr(0, 6), nullptr, 16);
    EXPECT_GT(next, failed);
    EXPECT_LT(next, failed + 8);
    EXPECT_EQ(run.row13.substr(8, 5 + 7), std::string("NG : ") + c.reason);
    EXPECT_EQ(run.row14, "Press any key.");
    EXPECT_EQ(run.tones, 3);
    EXPECT_TRUE(rig.keys().exhausted());
  }
}

// An answer in the middle of the stream stops it: once the engine has read the answer's letter,
// no byte more goes out. What reaches the programmer after its answer is only what the UART had
// taken before the letter came in: the character being sent and the one behind it, however far
// the stream had to go.
TEST(WriteEngine, AnEarlyAnswerStopsTheData) {
  for (const char* letter : {"F", "N"}) {
    SCOPED_TRACE(letter);
    OpsRig rig(std::string("failat=3000,failletter=") + letter);
    OpsRig::EngineRun run;
    rig.engine(
        run, [&](Kt7& kt) { fillBuffer(kt, 0, 0x8000, opsPattern); },
        [](Kt7& kt) { return writeEngine(kt, 0, 0x7FFF, 0); });
    rig.keys().type("x");
    rig.run();
    EXPECT_EQ(run.result, -1);
    long after = -1;
    for (const auto& e : rig.programmer().log().events)
      if (e.kind == sim::SimEventKind::kAfterAnswer) after = e.value;
    ASSERT_GE(after, 0) << "no early answer was counted";
    EXPECT_LE(after, 2);
  }
}

// A line that hangs up as a data byte is written refuses that byte: the engine fails, and its
// Check_Sum is that of the data bytes the line took, the refused one not among them.
TEST(WriteEngine, AHangUpCountsOnlyTheBytesTheLineTook) {
  // The n-th data byte, after the 13 characters of the command and its carriage return.
  for (long n : {1L, 2L, 3L, 257L, 5000L}) {
    SCOPED_TRACE(n);
    OpsRig rig;
    OpsRig::EngineRun run;
    rig.engine(
        run, [&](Kt7& kt) { fillBuffer(kt, 0, 0x8000, opsPattern); },
        [&](Kt7& kt) {
          rig.programmer().wire().hangUpAtWrite(14 + n);
          return writeEngine(kt, 0, 0x7FFF, 0);
        });
    rig.keys().type("xx");  // the link's error, then the line gone
    rig.run();
    EXPECT_EQ(run.result, -1);
    const std::vector<std::string> command = rig.commandsStartingWith("W");
    ASSERT_EQ(command.size(), 1u);
    ASSERT_EQ(command[0], "W000000007FFF");
    const sim::Wire& wire = rig.programmer().wire();
    std::uint16_t commandSum = '\r';
    for (char c : command[0]) commandSum = static_cast<std::uint16_t>(commandSum + c);
    EXPECT_EQ(wire.written(), 14 + n - 1);
    std::uint16_t dataSum = 0;
    for (long i = 0; i < n - 1; ++i) dataSum = static_cast<std::uint16_t>(dataSum + opsPattern(i));
    EXPECT_EQ(static_cast<std::uint16_t>(wire.writtenSum() - commandSum), dataSum);
    EXPECT_EQ(run.checkSum, dataSum);
  }
}

TEST(WriteEngine, CrossesA64KiBBoundaryOfTheBuffer) {
  OpsRig rig("prog=0,chip=MX27C1001");
  OpsRig::EngineRun run;
  rig.engine(
      run,
      [](Kt7& kt) {
        selectPart(kt, "MX27C1001");
        kt.device.BusSize = 2;
        fillBuffer(kt, 0x8000, 0x10000, opsPattern);
      },
      // 32 KiB of device bytes from the even bytes of 0x8000 to 0x17FFE.
      [](Kt7& kt) { return writeEngine(kt, 0, 0x7FFF, 0x8000); });
  rig.run();
  EXPECT_EQ(run.result, 0);
  std::vector<std::uint8_t> want;
  for (std::int64_t a = 0x8000; a < 0x18000; a += 2) want.push_back(opsPattern(a));
  EXPECT_EQ(rig.chip(0, 0x8000), want);
}

}  // namespace
}  // namespace kt7::test

namespace kt7::test {
namespace {

// Every ending of the transfer, reached by the programmer's options.
TEST(WriteEngine, EveryEndingOfTheTransfer) {
  struct Case {
    const char* name;
    const char* options;
    int result;
    int breaks;         // link recoveries
    int keys;           // keys the engine waits for
    const char* row13;  // the failure line, "" for none
  };
  const Case cases[] = {
      {"go-ahead STX, final G", "goahead=stx,final=G", 0, 0, 0, ""},
      {"no go-ahead: the reply times out", "goahead=none", -1, 1, 1, ""},
      {"another go-ahead: no message", "goahead=other", -1, 0, 0, ""},
      {"a stray byte for a busy letter", "busy=64,busystray=2", -1, 1, 1, ""},
      {"a final line cut after its letter", "finalcut", -1, 1, 1, ""},
      {"a wrong echo", "refuse=W", -1, 0, 1, "Can not execute."},
      {"carrier lost during the data", "carrierlost=600", -1, 1, 1, ""},
      {"clear-to-send held for a while", "ctshold=500", 0, 0, 0, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    OpsRig rig(c.options);
    OpsRig::EngineRun run;
    rig.engine(
        run, [](Kt7& kt) { fillBuffer(kt, 0, 0x400, opsPattern); },
        [](Kt7& kt) { return writeEngine(kt, 0, 0x3FF, 0); });
    for (int i = 0; i < c.keys; ++i) rig.keys().type("x");
    rig.run();
    EXPECT_EQ(run.result, c.result);
    EXPECT_EQ(rig.programmer().log().count(sim::SimEventKind::kBreak), c.breaks);
    EXPECT_EQ(run.row13, c.row13);
    EXPECT_TRUE(rig.keys().exhausted());
    if (c.result == 0) {
      EXPECT_EQ(rig.chip(0x3FF, 1), std::vector<std::uint8_t>{opsPattern(0x3FF)});
    }
  }
}

}  // namespace
}  // namespace kt7::test
