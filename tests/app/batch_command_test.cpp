// Batch words from the command line, carried out one per pass of the main loop.
#include "app/batch_command.h"

#include <gtest/gtest.h>

#include "harness/rig.h"
#include "screen/screen.h"

namespace kt7::test {
namespace {

TEST(BatchNumber, HexadecimalWithSign) {
  EXPECT_EQ(parseBatchNumber(""), 0);
  EXPECT_EQ(parseBatchNumber("1FF"), 0x1FF);
  EXPECT_EQ(parseBatchNumber("-10"), -0x10);
  EXPECT_EQ(parseBatchNumber("+7fff"), 0x7FFF);
  EXPECT_EQ(parseBatchNumber("12G4"), 0x12);  // read up to the first other character
  EXPECT_EQ(parseBatchNumber("FFFFFFFF"), -1);
}

// One word carried out on the device a batch run selected: what it leaves in the settings.
struct BatchCase {
  const char* name;
  const char* device;
  const char* word;
  int batchMode;  // still on afterwards
  int menuItem;
  std::uint16_t key;
  std::int16_t busSize;
  std::int16_t romNumber;
  std::int32_t rangeStart, rangeEnd, rangeBufferStart;
};

const BatchCase kBatchCases[] = {
    // The stored range is taken without a question, and stored for REPEAT and Shift+Enter.
    {"W with a range", "T=D27C256", "W=100,1FF,0", 1, 2, kKeyEnter, 1, 0, 0x100, 0x1FF, 0},
    {"W alone", "T=D27C256", "W", 1, 2, kKeyEnter, 1, 0, 0, 0x7FFF, 0},
    {"a range past the device", "T=D27C256", "V=0,FFFFF", 0, 3, kKeyEnter, 1, 0, 0, 0x7FFF, 0},
    {"a range past the buffer", "T=D27C256", "R=0,7FFF,9000", 0, 4, kKeyEnter, 1, 0, 0, 0x7FFF, 0},
    {"a buffer start below 0", "T=D27C256", "W=0,FF,-10", 0, 2, kKeyEnter, 1, 0, 0, 0x7FFF, 0},
    {"combined operations", "T=D27C256", "bwv=0,ff", 1, 5, kKeyEnter, 1, 0, 0, 0xFF, 0},
    {"BUS=L,3 on a byte device", "T=D27C256", "BUS=L,3", 1, 0, 0, 4, 3, 0, 0x7FFF, 0},
    // The first device of a batch run gets its whole range, here 128 KiB.
    {"BUS=L,3 on a word device", "T=D27C210", "BUS=L,3", 0, 10, 0, 4, 0, 0, 0x1FFFF, 0},
    {"BUS=B on a word device", "T=D27C210", "BUS=B", 0, 9, kKeyEnter, 2, 0, 0, 0x1FFFF, 0},
    {"BUS alone", "T=D27C256", "BUS", 0, 9, kKeyEnter, 1, 0, 0, 0x7FFF, 0},
    {"BUS=W,1 on a byte device", "T=D27C256", "bus=w,1", 1, 0, 0, 2, 1, 0, 0x7FFF, 0},
    {"SWAP with start after end", "T=D27C256", "SWAP=10,0", 0, 0, kKeyF5, 1, 0, 0, 0x7FFF, 0},
    {"SWAP of the whole buffer", "T=D27C256", "SWAP", 1, 0, kKeyF5, 1, 0, 0, 0x7FFF, 0},
    {"L alone", "T=D27C256", "L", 0, 0, kKeyF1, 1, 0, 0, 0x7FFF, 0},
    {"Q", "T=D27C256", "Q", 1, 13, kKeyEnter, 1, 0, 0, 0x7FFF, 0},
    {"an unknown word", "T=D27C256", "XYZ", 0, 0, 0, 1, 0, 0, 0x7FFF, 0},
    {"a keyword that only begins a word", "T=D27C256", "WX=0,1", 0, 0, 0, 1, 0, 0, 0x7FFF, 0},
};

TEST(BatchCommand, WordsAndTheirSettings) {
  for (const auto& c : kBatchCases) {
    SCOPED_TRACE(c.name);
    Rig rig("clock=virtual");
    rig.run({c.device});  // selects the device, then waits for a key nobody presses
    AppState& s = rig.kt().state;
    s.BatchMode = 1;
    s.MenuItem = 0;
    std::string word = c.word;
    runBatchCommand(rig.kt(), word);
    EXPECT_EQ(s.BatchMode, c.batchMode);
    EXPECT_EQ(s.MenuItem, c.menuItem);
    EXPECT_EQ(s.CurrentKey, c.key);
    EXPECT_EQ(rig.kt().device.BusSize, c.busSize);
    EXPECT_EQ(rig.kt().device.RomNumber, c.romNumber);
    EXPECT_EQ(s.RangeStart, c.rangeStart);
    EXPECT_EQ(s.RangeEnd, c.rangeEnd);
    EXPECT_EQ(s.RangeBufferStart, c.rangeBufferStart);
  }
}

// The words run strictly in order; the first that cannot be carried out ends batch mode and
// nothing after it runs.
TEST(BatchCommand, AFailedWordStopsTheRest) {
  Rig rig("clock=virtual");
  rig.run({"T=D27C256", "XYZ", "BUS=L,3"});
  EXPECT_EQ(rig.kt().device.BusSize, 1);
  Rig again("clock=virtual");
  again.run({"T=D27C256", "BUS=L,3"});
  EXPECT_EQ(again.kt().device.BusSize, 4);
}

TEST(BatchCommand, BusSizeGrowsTheBufferToTheWholeBus) {
  Rig rig("clock=virtual");
  rig.run({"T=D27C256", "BUS=L,2"});
  EXPECT_EQ(rig.kt().store.BufferTop, 0x1FFFF);  // 32 KiB device on a 4-byte bus
}

// The selection opens over the menu lines, with the default device set up behind it, and Q is
// never run.
TEST(BatchCommand, UnknownPartOpensTheRomTypeSelection) {
  Rig rig("clock=virtual");
  EXPECT_EQ(rig.run({"T=NOSUCHPART", "Q"}).exitCode, 3);
  const AppState& s = rig.kt().state;
  EXPECT_EQ(s.BatchMode, 0);
  EXPECT_EQ(s.MenuItem, 0);
  EXPECT_STREQ(rig.kt().device.DeviceName, "HN27C256HG");
  EXPECT_EQ(rig.row(2).find("1. ROM_TYPE_SELECT"), std::string::npos) << rig.row(2);
  EXPECT_EQ(rig.text(2, 3, 17), " Select ROM type ");
  EXPECT_EQ(rig.text(3, 3, 26), "Auto Selection by ID code.");
}

TEST(BatchCommand, QuitEndsTheRun) {
  Rig rig("clock=virtual");
  EXPECT_EQ(rig.run({"T=D27C256", "Q"}).exitCode, 0);
}

// File names keep the operator's case, keywords and numbers do not need to.
TEST(BatchCommand, FileNamesKeepTheirCase) {
  Kt7* seen = nullptr;
  Rig rig("clock=virtual");
  rig.run({"t=D27C256", "l=./img.hex,1f0"});
  seen = &rig.kt();
  ASSERT_NE(seen->state.FileNameArg, nullptr);
  EXPECT_STREQ(seen->state.FileNameArg, "./img.hex");
  EXPECT_EQ(seen->state.BatchArg1, 0x1F0);
  EXPECT_EQ(seen->state.CurrentKey, kKeyF1);
}

}  // namespace
}  // namespace kt7::test
