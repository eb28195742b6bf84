#include <gtest/gtest.h>

#include <fstream>
#include <numeric>

#include "ops/engines.h"
#include "ops/flows.h"
#include "ops/ops_rig.h"
#include "testing/scripted_input.h"

namespace kt7::test {
namespace {

// The chip and the buffer hold the same pattern over the whole 128 KiB device.
void sameOnBoth(OpsRig& rig, Kt7& kt) {
  selectPart(kt, "MX27C1001");
  fillBuffer(kt, 0, 0x20000, opsPattern);
  for (std::uint32_t a = 0; a < 0x20000; ++a) rig.programmer().chip().write(a, opsPattern(a));
}

std::uint16_t chipSum(OpsRig& rig, std::uint32_t first, std::uint32_t last) {
  return rig.programmer().chip().sum(first, last);
}

TEST(VerifyFlow, TheFirmwareChoosesTheEngine) {
  for (int fw : {39, 40}) {
    SCOPED_TRACE(fw);
    OpsRig rig("chip=MX27C1001,fw=" + std::to_string(fw));
    rig.atStart([&](Kt7& kt) { sameOnBoth(rig, kt); }).operation('4');
    rig.run();
    EXPECT_EQ(rig.commandsStartingWith("V").size(), fw == 39 ? 1u : 0u);
    EXPECT_EQ(rig.commandsStartingWith("s").size(), fw == 39 ? 0u : 41u);
    EXPECT_EQ(rig.kt().state.LastOperation, 3);
    EXPECT_EQ(rig.tones(), 1);
  }
}

TEST(SumVerifyEngine, AsksForTheBlocksOfTheDevice) {
  OpsRig rig("chip=MX27C1001");
  OpsRig::EngineRun run;
  rig.engine(
      run, [&](Kt7& kt) { sameOnBoth(rig, kt); },
      [](Kt7& kt) { return sumVerifyEngine(kt, 0, 0x1FFFF, 0); });
  rig.run();
  EXPECT_EQ(run.result, 0);
  std::vector<std::string> blocks = rig.commandsStartingWith("s");
  ASSERT_EQ(blocks.size(), 41u);
  EXPECT_EQ(blocks[0], "s000000000CCBc");
  EXPECT_EQ(blocks[1], "s000CCC001997c");
  EXPECT_EQ(blocks[40], "s01FFE001FFFF");
  EXPECT_EQ(run.cells, 39);
  // The sum of the programmer's block sums, the whole chip's sum.
  EXPECT_EQ(run.checkSum, chipSum(rig, 0, 0x1FFFF));
  EXPECT_TRUE(rig.commandsStartingWith("V").empty());
  EXPECT_EQ(run.tones, 0);
}

TEST(SumVerifyEngine, ARangeShorterThanABlockIsOneCommand) {
  OpsRig rig("chip=MX27C1001");
  OpsRig::EngineRun run;
  rig.engine(
      run, [&](Kt7& kt) { sameOnBoth(rig, kt); },
      [](Kt7& kt) { return sumVerifyEngine(kt, 0x100, 0x1FF, 0x100); });
  rig.run();
  EXPECT_EQ(run.result, 0);
  EXPECT_EQ(rig.commandsStartingWith("s"), std::vector<std::string>{"s0001000001FF"});
}

// Block 5 runs from 0x3330 to 0x3FFB.
TEST(SumVerifyEngine, ABlockThatDiffersIsVerifiedByteByByte) {
  struct Case {
    const char* name;
    const char* options;
    bool chipDiffers;
    int result;
    std::size_t blocksSummed;
  };
  const Case cases[] = {
      {"a changed chip byte: the programmer's NG line", "", true, -1, 5},
      // The mend: after the fallback passes, blocks 6 on are still summed.
      {"a spoiled sum over equal data", "sumbad=5", false, 0, 41},
      {"N for a block of equal data", "sumn=5", false, 0, 41},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    OpsRig rig(std::string("chip=MX27C1001,") + c.options);
    OpsRig::EngineRun run;
    rig.engine(
        run,
        [&](Kt7& kt) {
          sameOnBoth(rig, kt);
          if (c.chipDiffers) rig.programmer().chip().write(0x3400, opsPattern(0x3400) & 0x0F);
        },
        [](Kt7& kt) { return sumVerifyEngine(kt, 0, 0x1FFFF, 0); });
    if (c.result != 0) rig.keys().type("x");
    rig.run();
    EXPECT_EQ(run.result, c.result);
    std::vector<std::string> commands = rig.commands();
    auto x = std::find(commands.begin(), commands.end(), "x");
    ASSERT_NE(x, commands.end());
    EXPECT_EQ(*(x - 1), "s003330003FFBc");
    EXPECT_EQ(*(x + 1), "V003330003FFB");
    EXPECT_EQ(rig.commandsStartingWith("V").size(), 1u);
    EXPECT_EQ(rig.commandsStartingWith("s").size(), c.blocksSummed);
    if (c.chipDiffers) {
      char line[40];
      std::snprintf(line, sizeof line, "NG : 003400 %02X %02X", opsPattern(0x3400),
                    opsPattern(0x3400) & 0x0F);
      EXPECT_EQ(run.row13, line);
      EXPECT_EQ(run.tones, 3);
    } else {
      EXPECT_EQ(run.row13, "");
      // The data verify's own bar is gone; the blocks' bar went on to its end.
      EXPECT_EQ(run.cells, 39);
      // Check_Sum is the bytes': the block verified byte by byte counts with its own sum, not
      // with the programmer's that differed.
      EXPECT_EQ(run.checkSum, chipSum(rig, 0, 0x1FFFF));
    }
  }
}

// A 16-bit device: its blocks hold whole words (a D27C220's first ends at 0x1997, not 0x1998),
// and its words as a ROM of a wider bus come back from the buffer lanes they were written from,
// block after block, so that a correctly written chip verifies by its sums alone.
TEST(SumVerifyEngine, A16BitDeviceVerifiesByItsBlocks) {
  struct Case {
    const char* name;
    std::vector<std::string> bus;  // batch words between the device and the load
  };
  const Case cases[] = {
      {"on its own bus", {}},
      {"ROM No. 1 of a 32-bit bus", {"BUS=L,1"}},
      {"ROM No. 0 of a 32-bit bus", {"BUS=L,0"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Rig rig("clock=virtual,prog=0,chip=D27C220");
    const std::string image = rig.tmpDir() + "/image.bin";
    {
      std::ofstream out(image, std::ios::binary);
      for (std::int64_t a = 0; a < 0x100000; ++a) out.put(static_cast<char>(opsPattern(a)));
    }
    std::vector<std::string> words = {"T=D27C220"};
    words.insert(words.end(), c.bus.begin(), c.bus.end());
    words.insert(words.end(), {"L=" + image, "W", "V", "Q"});
    EXPECT_EQ(rig.run(words).exitCode, 0) << rig.screen().dumpText();
    std::vector<std::string> sums;
    for (const std::string& command : rig.commands())
      if (command[0] == 's') sums.push_back(command);
    ASSERT_EQ(sums.size(), 41u);
    EXPECT_EQ(sums[0], "s000000001997c");
    EXPECT_EQ(sums[1], "s00199800332Fc");
    EXPECT_EQ(sums[40], "s03FFC003FFFF");
    // No block needed the byte-by-byte verify.
    for (const std::string& command : rig.commands()) EXPECT_NE(command, "x");
  }
}

TEST(SumVerifyEngine, FMeansTheProgrammerCannotExecute) {
  OpsRig rig("chip=MX27C1001,sumf=2");
  OpsRig::EngineRun run;
  rig.engine(
      run, [&](Kt7& kt) { sameOnBoth(rig, kt); },
      [](Kt7& kt) { return sumVerifyEngine(kt, 0, 0x1FFFF, 0); });
  rig.keys().type("x");
  rig.run();
  EXPECT_EQ(run.result, -1);
  EXPECT_EQ(run.row13, " Cannot execute!");
  EXPECT_EQ(rig.commandsStartingWith("s").size(), 2u);
  EXPECT_TRUE(rig.commandsStartingWith("V").empty());
}

TEST(VerifyEngine, LettersDuringTheTransfer) {
  struct Case {
    const char* name;
    const char* options;
    int result;
    int breaks;  // link recoveries
  };
  const Case cases[] = {
      {"v goes on", "busy=512", 0, 0},
      {"V recovers the link", "busy=512,busystray=2", -1, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    OpsRig rig(std::string("fw=39,") + c.options);
    OpsRig::EngineRun run;
    rig.engine(
        run,
        [&](Kt7& kt) {
          fillBuffer(kt, 0, 0x8000, opsPattern);
          for (std::uint32_t a = 0; a < 0x8000; ++a)
            rig.programmer().chip().write(a, opsPattern(a));
        },
        [](Kt7& kt) { return verifyEngine(kt, 0, 0x7FFF, 0); });
    if (c.result != 0) rig.keys().type("x");
    rig.run();
    EXPECT_EQ(run.result, c.result);
    EXPECT_EQ(rig.programmer().log().count(sim::SimEventKind::kBreak), c.breaks);
    if (c.result == 0) {
      EXPECT_EQ(run.cells, 40);
    }
  }
}

TEST(VerifyEngine, NShowsTheProgrammersLineWithoutAnAddress) {
  OpsRig rig("fw=39");
  OpsRig::EngineRun run;
  rig.engine(
      run,
      [&](Kt7& kt) {
        fillBuffer(kt, 0, 0x100, [](std::int64_t) { return 0xAA; });
        for (std::uint32_t a = 0; a < 0x100; ++a) rig.programmer().chip().write(a, 0xAA);
        rig.programmer().chip().write(0x12, 0x55);
      },
      [](Kt7& kt) { return verifyEngine(kt, 0, 0xFF, 0); });
  rig.keys().type("x");
  rig.run();
  EXPECT_EQ(run.result, -1);
  EXPECT_EQ(run.row13, "NG : 000012 AA 55");
  EXPECT_EQ(run.row14, "Press any key.");
  EXPECT_EQ(run.tones, 3);
}

}  // namespace
}  // namespace kt7::test
