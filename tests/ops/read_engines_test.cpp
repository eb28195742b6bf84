#include <gtest/gtest.h>

#include <numeric>

#include "link/command_link.h"
#include "link/serial_port.h"
#include "ops/engines.h"
#include "ops/ops_rig.h"
#include "sim/frame.h"
#include "testing/scripted_input.h"

namespace kt7::test {
namespace {

void patternOnChip(OpsRig& rig, std::uint32_t size) {
  for (std::uint32_t a = 0; a < size; ++a) rig.programmer().chip().write(a, opsPattern(a));
}

std::uint16_t chipSum(OpsRig& rig, std::uint32_t first, std::uint32_t last) {
  return rig.programmer().chip().sum(first, last);
}

TEST(ReadEngine, StoresTheStreamAndDrawsTheBar) {
  struct Case {
    const char* name;
    std::int32_t start, end;
    int cells;
  };
  const Case cases[] = {
      {"a whole 32 KiB device: a cell every 819 bytes", 0, 0x7FFF, 40},
      {"a short range reaches no cell", 0x100, 0x1FF, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    OpsRig rig("noblock");
    OpsRig::EngineRun run;
    run.kept.resize(0x20000);
    rig.engine(
        run, [&](Kt7&) { patternOnChip(rig, 0x8000); },
        [&](Kt7& kt) { return readEngine(kt, c.start, c.end, c.start); });
    rig.run();
    EXPECT_EQ(run.result, 0);
    std::int64_t n = c.end - c.start + 1;
    EXPECT_EQ(run.buffer(c.start, n),
              rig.chip(static_cast<std::uint32_t>(c.start), static_cast<std::uint32_t>(n)));
    EXPECT_EQ(run.buffer(c.end + 1, 1), std::vector<std::uint8_t>{0xFF});
    EXPECT_EQ(run.cells, c.cells);
    EXPECT_EQ(run.checkSum, chipSum(rig, c.start, c.end));
    EXPECT_EQ(rig.commandsStartingWith("R").size(), 1u);
  }
}

// The 32 KiB device's cells come at counts 818, 1637, ... (every 819 bytes): a stream that
// stops just before or at such a count shows how many had been drawn.
TEST(ReadEngine, BarCellsComeEvery819Bytes) {
  const std::pair<int, int> cases[] = {{818, 0},  {819, 1},    {1637, 1},
                                       {1638, 2}, {32759, 39}, {32760, 40}};
  for (const auto& [bytes, cells] : cases) {
    SCOPED_TRACE(bytes);
    OpsRig rig("noblock,readstall=" + std::to_string(bytes));
    OpsRig::EngineRun run;
    rig.engine(
        run, [&](Kt7&) { patternOnChip(rig, 0x8000); },
        [&](Kt7& kt) {
          int result = readEngine(kt, 0, 0x7FFF, 0);
          run.cells = rig.barCells();
          return result;
        });
    rig.keys().type("x");  // the communication error's key
    rig.run();
    EXPECT_EQ(run.result, -1);
    EXPECT_EQ(run.cells, cells);
  }
}

TEST(ReadEngine, HoldsTheProgrammerBackWhileTheWindowMoves) {
  OpsRig rig("noblock,chip=MX27C1001");
  OpsRig::EngineRun run;
  run.kept.resize(0x20000);
  rig.engine(
      run,
      [&](Kt7& kt) {
        selectPart(kt, "MX27C1001");
        kt.device.BusSize = 2;
        patternOnChip(rig, 0x20000);
      },
      // The even bytes from 0xFF00 on: the window moves once, at 0x10000.
      [](Kt7& kt) { return readEngine(kt, 0, 0x7FF, 0xFF00); });
  rig.run();
  EXPECT_EQ(run.result, 0);
  std::vector<std::uint8_t> got = run.buffer(0xFF00, 0x1000);
  for (int i = 0; i < 0x800; ++i) {
    ASSERT_EQ(got[2 * i], opsPattern(i)) << i;
    ASSERT_EQ(got[2 * i + 1], 0xFF) << i;
  }
  // RTS went down once for the move and up again.
  std::string rts;
  for (const auto& e : rig.programmer().log().events)
    if (e.kind == sim::SimEventKind::kRts && e.at >= run.began && e.at <= run.began + run.took)
      rts += e.value ? '1' : '0';
  EXPECT_EQ(rts, "01");
}

// The programmer stops after 1,000 bytes but still answers: after a silence of two seconds, or
// of 2,048 characters at a low speed, the link is reset to 9,600 bits per second.
TEST(ReadEngine, AStalledStreamResetsTheLink) {
  struct Case {
    std::uint16_t divisor;
    std::int64_t silence;
  };
  const Case cases[] = {{1, 2'000'000'000}, {12, 2048 * sim::frameNs(12)}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.divisor);
    OpsRig rig("noblock,readstall=1000");
    OpsRig::EngineRun run;
    run.kept.resize(0x8000);
    rig.engine(
        run,
        [&](Kt7& kt) {
          patternOnChip(rig, 0x8000);
          if (c.divisor == 12) {
            sendLine(kt, "X1Ff");
            drainTransmitter(kt);
            setDivisor(kt, 12);
            kt.link.LinkSpeed = 9600;
          }
        },
        [&](Kt7& kt) { return readEngine(kt, 0, 0x7FFF, 0); });
    rig.keys().call([&] { EXPECT_EQ(rig.text(5, 10, 27), "Comunication error occured!"); });
    rig.keys().type("x");
    rig.run();
    EXPECT_EQ(run.result, -1);
    EXPECT_EQ(rig.kt().link.LinkSpeed, 9600);
    EXPECT_EQ(rig.kt().link.SpeedIndex, 0);
    EXPECT_NE(run.baudRow.find("9600 bps"), std::string::npos) << run.baudRow;
    // The programmer back at 9,600 bits per second and greeted there.
    ASSERT_GE(run.commands.size(), 2u);
    EXPECT_EQ(run.commands[run.commands.size() - 2], "X1Ff");
    EXPECT_EQ(run.commands.back(), "\x05");
    EXPECT_EQ(run.buffer(0, 1000), rig.chip(0, 1000));
    EXPECT_EQ(run.buffer(1000, 1), std::vector<std::uint8_t>{0xFF});
    // From the go-ahead: the 1,000 bytes, the silence, the error window's key (50 ms), "X1Ff".
    std::int64_t goAhead = -1, reset = -1;
    for (const auto& e : rig.programmer().log().events) {
      if (e.kind != sim::SimEventKind::kCommand) continue;
      if (e.line == "Y" && goAhead < 0) goAhead = e.at;
      if (e.line == "X1Ff" && goAhead >= 0 && reset < 0) reset = e.at;
    }
    ASSERT_GE(goAhead, 0);
    ASSERT_GE(reset, 0);
    std::int64_t expected = 1000 * sim::frameNs(c.divisor) + c.silence + 50'000'000;
    EXPECT_NEAR(static_cast<double>(reset - goAhead), static_cast<double>(expected), 30e6);
  }
}

TEST(BlockReadEngine, BlocksEndAtTheMaskAndTheReadEndsWithE) {
  OpsRig rig;
  OpsRig::EngineRun run;
  run.kept.resize(0x20000);
  rig.engine(
      run,
      [&](Kt7& kt) {
        blocksOf256(kt);
        patternOnChip(rig, 0x8000);
      },
      [](Kt7& kt) { return blockReadEngine(kt, 0x10, 0x21F, 0x10); });
  rig.run();
  EXPECT_EQ(run.result, 0);
  EXPECT_EQ(rig.programmer().log().letters(), "gge");
  EXPECT_EQ(rig.commandsStartingWith("R"), std::vector<std::string>{"R00001000021F"});
  EXPECT_EQ(run.buffer(0x10, 0x210), rig.chip(0x10, 0x210));
  EXPECT_EQ(run.checkSum, chipSum(rig, 0x10, 0x21F));
}

TEST(BlockReadEngine, ErrorsAskForTheBlockAgain) {
  struct Case {
    const char* name;
    const char* options;
    int result;
    std::string letters;
  };
  const Case cases[] = {
      {"a parity error at the end of block 3", "blockerr=3", 0, "ggnggggggge"},
      {"block 2 withheld twice", "blockhold=2:2", 0, "gnngggggggge"},
      // The allowance before the first good block is ten.
      {"ten time-outs before the first block", "blockhold=1:10", -1, "nnnnnnnnnq"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    OpsRig rig(c.options);
    OpsRig::EngineRun run;
    run.kept.resize(0x20000);
    rig.engine(
        run,
        [&](Kt7& kt) {
          blocksOf256(kt);
          patternOnChip(rig, 0x8000);
        },
        [](Kt7& kt) { return blockReadEngine(kt, 0, 0x9FF, 0); });
    if (c.result != 0) {
      rig.keys().call([&] { EXPECT_EQ(rig.text(5, 10, 27), "Comunication error occured!"); });
      rig.keys().type("x");
    }
    rig.run();
    EXPECT_EQ(run.result, c.result);
    // The read's own letters, up to its "e" or "q"; the check's readings follow.
    const std::string letters = rig.programmer().log().letters();
    EXPECT_EQ(letters.substr(0, letters.find_first_of("eq") + 1), c.letters);
    if (c.result != 0) continue;
    // A block asked again shows a troubled line: the check reads every block a second time.
    EXPECT_TRUE(rig.kt().readCheck.confirmed);
    EXPECT_EQ(run.buffer(0, 0xA00), rig.chip(0, 0xA00));
    // A block received twice counts once.
    EXPECT_EQ(run.checkSum, chipSum(rig, 0, 0x9FF));
  }
}

// A "g" the programmer never saw: the "n" after the time-out brings the block before again,
// which the read would store at the next block's addresses. The check finds it and reads the
// block again; without a check the read says that a block may be repeated.
TEST(BlockReadEngine, ALostGoAheadIsNeverTakenForAGoodBlock) {
  struct Case {
    const char* name;
    const char* options;
    bool readCheck;
    bool exact;  // the buffer is the chip's
  };
  const Case cases[] = {
      {"checked", "glost=3", true, true},
      {"--no-read-check", "glost=3", false, false},
      {"firmware 39", "glost=3,fw=39", true, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    OpsRig rig(c.options);
    rig.options.readCheck = c.readCheck;
    OpsRig::EngineRun run;
    run.kept.resize(0x20000);
    rig.engine(
        run,
        [&](Kt7& kt) {
          blocksOf256(kt);
          patternOnChip(rig, 0x8000);
        },
        [](Kt7& kt) { return blockReadEngine(kt, 0, 0x9FF, 0); });
    rig.run();
    EXPECT_EQ(run.result, 0);
    const ReadCheck& check = rig.kt().readCheck;
    EXPECT_EQ(run.buffer(0, 0xA00) == rig.chip(0, 0xA00), c.exact);
    const bool noted = rig.errorOutput().find(
                           "the block at 000300 may be the one before it "
                           "again") != std::string::npos;
    EXPECT_EQ(noted, !c.exact) << rig.errorOutput();
    if (c.exact) {
      EXPECT_GE(check.rereads, 1);
      EXPECT_EQ(check.possiblyRepeated, 0);
    } else {
      EXPECT_EQ(check.possiblyRepeated, 1);
      EXPECT_EQ(check.firstRepeatedAt, 0x300);
      // The block at 0x300 holds the bytes of the one at 0x200.
      EXPECT_EQ(run.buffer(0x300, 0x100), rig.chip(0x200, 0x100));
    }
  }
}

// Without the check the block read's own tests are all that stand between the line and the
// buffer: a block one byte too long (a byte inserted) and a line error in the last block of a
// range that ends inside a block are asked again, and the read is exact.
TEST(BlockReadEngine, UncheckedBlocksAreAskedAgainOnTheirOwnFaults) {
  struct Case {
    const char* name;
    const char* options;
    std::int32_t end;
    std::string letters;
  };
  const Case cases[] = {
      // The read's 0x20C-th byte: in the third block. Handed over in groups, as from a USB
      // adapter, the byte too many is already there when the block's last one is taken.
      {"a byte inserted into block 3", "readinsert=524,gaps=16", 0x9FF, "ggnggggggge"},
      {"a line error in the last block, which ends inside it", "blockerr=10", 0x9F0, "gggggggggne"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    OpsRig rig(c.options);
    rig.options.readCheck = false;
    OpsRig::EngineRun run;
    run.kept.resize(0x20000);
    rig.engine(
        run,
        [&](Kt7& kt) {
          blocksOf256(kt);
          patternOnChip(rig, 0x8000);
        },
        [&](Kt7& kt) { return blockReadEngine(kt, 0, c.end, 0); });
    rig.run();
    EXPECT_EQ(run.result, 0);
    EXPECT_EQ(rig.programmer().log().letters(), c.letters);
    EXPECT_EQ(run.buffer(0, c.end + 1), rig.chip(0, static_cast<std::uint32_t>(c.end) + 1));
  }
}

// A block asked again is waited for a little longer, the block after it not: a read with one
// block asked again takes hardly longer than a clean one.
TEST(BlockReadEngine, OnlyTheBlockAskedAgainIsWaitedForLonger) {
  std::int64_t took[2] = {};
  for (int faulty = 0; faulty < 2; ++faulty) {
    OpsRig rig(faulty ? "blockerr=2" : "");
    rig.options.readCheck = false;
    OpsRig::EngineRun run;
    rig.engine(
        run,
        [&](Kt7& kt) {
          blocksOf256(kt);
          patternOnChip(rig, 0x8000);
        },
        [](Kt7& kt) { return blockReadEngine(kt, 0, 0x7FFF, 0); });
    rig.run();
    ASSERT_EQ(run.result, 0);
    took[faulty] = run.took;
  }
  // In virtual time: one block more and one quiet wait, against 128 blocks.
  EXPECT_LT(took[1], took[0] * 11 / 10);
}

TEST(BlockReadEngine, TheBarOfASmallDeviceJumps) {
  OpsRig rig("chip=D2716");
  OpsRig::EngineRun run;
  run.kept.resize(0x20000);
  rig.engine(
      run,
      [&](Kt7& kt) {
        selectPart(kt, "D2716");
        blocksOf256(kt);
        patternOnChip(rig, 0x800);
      },
      [](Kt7& kt) { return blockReadEngine(kt, 0, 0x2FF, 0); });
  rig.run();
  EXPECT_EQ(run.result, 0);
  // Three blocks of 256 bytes: (count + 1) x 40 / 2,048 after each, 5 cells a block.
  EXPECT_EQ(run.cells, 15);
  EXPECT_EQ(run.buffer(0, 0x300), rig.chip(0, 0x300));
}

TEST(BlockReadEngine, EchoFaults) {
  struct Case {
    const char* options;
    int result;
    std::size_t commands;
  };
  const Case cases[] = {
      {"recho=retry", 0, 2},
      {"recho=partial", 0, 1},
      {"recho=empty", -1, 1},
      // No echo at all: the command and three tries more, each after a ping, then the message.
      {"silentfrom=R", -1, 4},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.options);
    OpsRig rig(c.options);
    OpsRig::EngineRun run;
    run.kept.resize(0x20000);
    rig.engine(
        run, [&](Kt7&) { patternOnChip(rig, 0x8000); },
        [](Kt7& kt) { return blockReadEngine(kt, 0, 0x1FF, 0); });
    if (c.result != 0) rig.keys().type("x");
    rig.run();
    EXPECT_EQ(run.result, c.result);
    EXPECT_EQ(rig.commandsStartingWith("R").size(), c.commands);
    if (c.result == 0) {
      EXPECT_EQ(run.buffer(0, 0x200), rig.chip(0, 0x200));
    } else {
      EXPECT_EQ(run.row13, " Cannot execute!");
      EXPECT_EQ(run.tones, 3);
    }
  }
}

// A pause of the PC (or of an adapter) in the middle of a read: the bytes the programmer sent
// meanwhile reach the PC late, all at once, long after the block has timed out. A pause of the
// programmer itself: the rest of the block comes at once when it goes on, and only then does it
// take the "n", so the block asked again follows at the line's pace. None of the late bytes may
// count as the block asked again: every read ends with exactly the chip's bytes, or fails with
// the communication error. The block read must hold to it on its own (the check off) as well as
// under the check of the block sums, whose sum cannot tell a block from its rotation.
TEST(BlockReadEngine, LateBytesAreNeverTakenForTheBlockAskedAgain) {
  struct Pause {
    long at;  // the read's byte the pause begins with
    long ms;
    const char* option = "readpause";
  };
  // Within a block, at its last and at its first byte, with 64- and 256-byte blocks.
  const Pause pauses[] = {{1, 30},
                          {100, 5},
                          {100, 30},
                          {100, 100},
                          {256, 30},
                          {257, 30},
                          {300, 250},
                          {700, 2000},
                          {64, 30},
                          {65, 60},
                          {100, 2000, "readstop"},
                          {300, 100, "readstop"},
                          {256, 500, "readstop"},
                          {1, 200, "readstop"}};
  int failed = 0, retried = 0;
  for (bool blocks256 : {false, true}) {
    for (const Pause& p : pauses) {
      for (bool checked : {false, true}) {
        const std::string option =
            std::string(p.option) + "=" + std::to_string(p.at) + ":" + std::to_string(p.ms);
        SCOPED_TRACE(option + (blocks256 ? " in 256-byte blocks" : " in 64-byte blocks") +
                     (checked ? ", checked" : ", unchecked"));
        OpsRig rig(option);
        OpsRig::EngineRun run;
        run.kept.resize(0x20000);
        rig.engine(
            run,
            [&](Kt7& kt) {
              if (blocks256) blocksOf256(kt);
              kt.options.readCheck = checked;
              patternOnChip(rig, 0x8000);
            },
            [](Kt7& kt) { return blockReadEngine(kt, 0, 0x9FF, 0); });
        std::string box;
        rig.keys().call([&] { box = rig.text(5, 10, 27); });
        rig.keys().type("x");
        rig.run();
        std::string letters = rig.programmer().log().letters();
        retried += letters.find('n') != std::string::npos;
        if (run.result != 0) {
          ++failed;
          EXPECT_EQ(run.result, -1);
          EXPECT_EQ(box, "Comunication error occured!");
          continue;
        }
        EXPECT_EQ(run.buffer(0, 0xA00), rig.chip(0, 0xA00));
        EXPECT_EQ(run.checkSum, chipSum(rig, 0, 0x9FF));
        EXPECT_EQ(letters.back(), 'e');
      }
    }
  }
  // The pauses do strike: blocks were asked again, and a pause beyond the allowance fails.
  EXPECT_GT(retried, 20);
  EXPECT_GE(failed, 1);
  EXPECT_LT(failed, 10);
}

// A USB adapter hands bytes over in packets, up to 16 ms apart: both reads still come through
// exactly, and the block read does not take the gaps for lost bytes.
TEST(ReadEngines, GroupsOfBytes16MsApartReadExactly) {
  for (bool stream : {false, true}) {
    SCOPED_TRACE(stream ? "stream" : "blocks");
    OpsRig rig(stream ? "gaps=16,noblock" : "gaps=16");
    OpsRig::EngineRun run;
    run.kept.resize(0x20000);
    rig.engine(
        run, [&](Kt7&) { patternOnChip(rig, 0x8000); },
        [&](Kt7& kt) {
          return stream ? readEngine(kt, 0, 0x7FFF, 0) : blockReadEngine(kt, 0, 0x7FFF, 0);
        });
    rig.run();
    EXPECT_EQ(run.result, 0);
    EXPECT_EQ(run.buffer(0, 0x8000), rig.chip(0, 0x8000));
    EXPECT_EQ(rig.programmer().log().letters().find('n'), std::string::npos);
    EXPECT_EQ(rig.kt().readCheck.outcome, ReadCheckOutcome::kMatched);
  }
}

// A read over a buffer that holds other data, of a device larger than the buffer's window: the
// check's sums move the window, and the bytes the read put into the window it ends in are kept,
// not taken back from the spill file. The read passes its check and the buffer is the chip.
TEST(ReadEngines, AReadOverOtherDataKeepsItsLastWindowForTheCheck) {
  for (bool stream : {false, true}) {
    SCOPED_TRACE(stream ? "stream" : "blocks");
    OpsRig rig(stream ? "chip=AM29F040,noblock" : "chip=AM29F040");
    OpsRig::EngineRun run;
    run.kept.resize(0x80000);
    rig.engine(
        run,
        [&](Kt7& kt) {
          selectPart(kt, "AM29F040");
          patternOnChip(rig, 0x80000);
          fillBuffer(kt, 0, 0x80000,
                     [](std::int64_t a) { return static_cast<std::uint8_t>(~opsPattern(a)); });
        },
        [&](Kt7& kt) {
          return stream ? readEngine(kt, 0, 0x7FFFF, 0) : blockReadEngine(kt, 0, 0x7FFFF, 0);
        });
    rig.run();
    EXPECT_EQ(run.result, 0);
    EXPECT_EQ(rig.kt().readCheck.outcome, ReadCheckOutcome::kMatched);
    EXPECT_EQ(rig.kt().readCheck.rereads, 0);
    EXPECT_TRUE(run.buffer(0, 0x80000) == rig.chip(0, 0x80000)) << "the buffer differs";
  }
}

// A byte spoilt on its way (no line error) is found by the check and its block read again,
// wherever it lies: in a window the read has left, past a window boundary in a block that
// crosses it, or in the last window. The block read again reaches the buffer for good: the
// buffer and Check_Sum are the chip's.
TEST(ReadEngines, ABlockReadAgainStaysInTheBuffer) {
  struct Case {
    const char* name;
    long spoilt;  // the read's byte (from 1) that arrives one bit off
  };
  const Case cases[] = {
      {"in a window the read has left", 0x28005 + 1},
      {"past a window boundary, in a block that crosses it", 0x10002 + 1},
      {"in two windows the read has left", 0x00100 + 1},
      {"in the last window", 0x7FF00 + 1},
  };
  for (bool stream : {false, true}) {
    for (const Case& c : cases) {
      SCOPED_TRACE(std::string(stream ? "stream, " : "blocks, ") + c.name);
      std::string options = std::string("chip=AM29F040,readbad=") + std::to_string(c.spoilt);
      if (c.spoilt == 0x00100 + 1) options += ",readbad=" + std::to_string(0x38000 + 7);
      OpsRig rig(stream ? options + ",noblock" : options);
      OpsRig::EngineRun run;
      run.kept.resize(0x80000);
      rig.engine(
          run,
          [&](Kt7& kt) {
            selectPart(kt, "AM29F040");
            patternOnChip(rig, 0x80000);
          },
          [&](Kt7& kt) {
            return stream ? readEngine(kt, 0, 0x7FFFF, 0) : blockReadEngine(kt, 0, 0x7FFFF, 0);
          });
      rig.run();
      EXPECT_EQ(run.result, 0);
      EXPECT_EQ(rig.kt().readCheck.outcome, ReadCheckOutcome::kMatched);
      EXPECT_GE(rig.kt().readCheck.rereads, 1);
      EXPECT_TRUE(run.buffer(0, 0x80000) == rig.chip(0, 0x80000)) << "the buffer differs";
      EXPECT_EQ(run.checkSum, chipSum(rig, 0, 0x7FFFF));
    }
  }
}

}  // namespace
}  // namespace kt7::test
