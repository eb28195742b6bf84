// Whole batch runs in the program: command lines against the simulated programmer, each word
// carried out in its own pass of the main loop, and what the operator finds when the run ends.
#include <gtest/gtest.h>

#include <cstdio>
#include <functional>
#include <string>
#include <vector>

#include "app/commands.h"
#include "harness/rig.h"
#include "screen/screen.h"
#include "testing/scripted_input.h"

namespace kt7::test {
namespace {

// The data commands the programmer received (write, verify, block sums, read), in order.
std::vector<std::string> dataCommands(Rig& rig) {
  std::vector<std::string> data;
  for (const std::string& c : rig.commands())
    if (c.size() > 1 && (c[0] == 'W' || c[0] == 'V' || c[0] == 'R' || c[0] == 's'))
      data.push_back(c);
  return data;
}

bool onScreen(const Rig& rig, const std::string& text) {
  return rig.screen().dumpText().find(text) != std::string::npos;
}

// The menu row that carries the highlight bar, as a MenuItem; -1 when none does.
int highlightedItem(const Rig& rig) {
  for (int item = 0; item < 14; ++item)
    if (rig.screen().at(2 + item, 3).attr == 0x70 && rig.screen().at(2 + item, 49).attr == 0x70)
      return item;
  return -1;
}

struct BatchRun {
  const char* name;
  std::vector<std::string> args;
  // Keys the operator presses once the batch has ended (none: the run ends at the first wait).
  std::function<void(platform::ScriptedInput&)> keys;
  int exitCode;
  std::vector<std::string> data;    // the data commands the programmer received
  std::vector<std::string> shown;   // texts on the final screen
  std::vector<std::string> absent;  // texts not on it
  int highlight;                    // the highlighted MenuItem at the end; -1: none (a dialog)
  const char* ending = "";          // where the batch stopped, for a run that needed a key
  const char* failure = "";         // why, in the screen's words, for a word that failed
  const char* sim = "";             // more options of the simulated programmer
};

const BatchRun kBatchRuns[] = {
    {"W with a range on a 32 KiB device asks nothing",
     {"T=D27C256", "W=100,1FF,0", "Q"},
     nullptr,
     0,
     {"W0001000001FF"},
     {"D27C256"},
     {"Are you sure?"},
     13},
    {"the range W stored is REPEAT's and Shift+Enter's",
     {"T=D27C256", "W=100,1FF,0"},
     [](platform::ScriptedInput& k) {
       k.type("9").key(kKeyEnter);
       k.type("3").shift(platform::kLeftShift).key(kKeyEnter).shift(0);
     },
     3,
     {"W0001000001FF", "W0001000001FF", "W0001000001FF"},
     {},
     {"Are you sure?"},
     2,
     "the batch stopped at its last word, \"W=100,1FF,0\""},
    {"W alone after a device change writes the whole new device",
     {"T=D27C256", "W=100,1FF,0", "T=D27C512", "W", "Q"},
     nullptr,
     0,
     {"W0001000001FF", "W00000000FFFF"},
     {"D27C512"},
     {},
     13},
    {"a range past the device leaves the verify's questions open",
     {"T=D27C256", "V=0,FFFFF", "Q"},
     nullptr,
     3,
     {},
     {" VERIFY ", "ROM start address   = 000000"},
     {},
     -1,
     "the batch stopped at \"V=0,FFFFF\"; the word after it did not run",
     "V=0,FFFFF: the range does not fit the device or the buffer"},
    {"a start above the end leaves the write's questions open",
     {"T=D27C256", "W=10,0", "Q"},
     nullptr,
     3,
     {},
     {" WRITE ", "ROM start address   = 000000"},
     {},
     -1,
     "the batch stopped at \"W=10,0\"; the word after it did not run",
     "W=10,0: the start address is above the end address"},
    {"a buffer start below 0 leaves the write's questions open",
     {"T=D27C256", "W=0,FF,-10", "Q"},
     nullptr,
     3,
     {},
     {" WRITE ", "ROM start address   = 000000"},
     {},
     -1,
     "the batch stopped at \"W=0,FF,-10\"; the word after it did not run",
     "W=0,FF,-10: the range does not fit the device or the buffer"},
    {"BUS=L,3 on an 8-bit device",
     {"T=D27C256", "BUS=L,3", "Q"},
     nullptr,
     0,
     {},
     {"Long_Word/3"},
     {},
     13},
    {"BUS=L,3 on a 16-bit device stops on ROM No. INCREMENT",
     {"T=D27C210", "BUS=L,3", "Q"},
     nullptr,
     3,
     {},
     {"Long_Word/0"},
     {},
     10,
     "the batch stopped at \"BUS=L,3\"; the word after it did not run",
     "BUS=L,3: no such ROM No. for this device on this bus"},
    {"BUS=B on a 16-bit device opens the bus size selection",
     {"T=D27C210", "BUS=B", "Q"},
     nullptr,
     3,
     {},
     {"Select bus size on target."},
     {},
     -1,
     "the batch stopped at \"BUS=B\"; the word after it did not run",
     "BUS=B: a 16-bit device cannot be on a byte bus"},
    {"SWAP with its start after its end asks for the range",
     {"T=D27C256", "SWAP=10,0", "Q"},
     nullptr,
     3,
     {},
     {" Swap even and odd data in buffer. ", "Start address = "},
     {},
     -1,
     "the batch stopped at \"SWAP=10,0\"; the word after it did not run",
     "SWAP=10,0: the range is not within the buffer"},
    {"TYPE=D2764 is T=D2764",
     {"TYPE=D2764", "W=0,FF,0", "Q"},
     nullptr,
     0,
     {"W0000000000FF"},
     {"D2764"},
     {},
     13},
    {"XYZ stops everything after it",
     {"T=D27C256", "XYZ", "BUS=L,3", "W=0,FF,0", "Q"},
     nullptr,
     3,
     {},
     {"Byte/0"},
     {"Long_Word"},
     0,
     "the batch stopped at \"XYZ\"; the 3 words after it did not run",
     "XYZ: not a batch command"},
    {"an unknown part opens the ROM type selection",
     {"T=NoSuch", "W=0,FF,0", "Q"},
     nullptr,
     3,
     {},
     {" Select ROM type "},
     {},
     1,  // the list's bar, on its first choice, spans the menu row of item 1
     "the batch stopped at \"T=NoSuch\"; the 2 words after it did not run",
     "T=NoSuch: no device of that name"},
    {"a verify that finds another byte names it",
     {"T=D27C256", "V=0,FF,0", "Q"},
     nullptr,
     3,
     {"V0000000000FF"},
     {"NG : 000010 FF FF"},
     {},
     -1,
     "the batch stopped at \"V=0,FF,0\"; the word after it did not run",
     "VERIFY failed: NG : 000010 FF FF",
     ",fw=30,failat=16"},
    {"a refused upload that a key answers is not why a later word stopped",
     {"T=M27C322", "XYZ"},
     [](platform::ScriptedInput& k) { k.type("x"); },  // closes "Can not execute."
     3,
     {},
     {"M27C322"},
     {},
     0,
     "the batch stopped at its last word, \"XYZ\"",
     "XYZ: not a batch command",
     ",refuse=upload"},
    {"a refused upload that a key answers is no failure of the last word",
     {"T=M27C322"},
     [](platform::ScriptedInput& k) { k.type("x"); },
     3,
     {},
     {"M27C322"},
     {},
     0,
     "the batch stopped at its last word, \"T=M27C322\"",
     "",
     ",refuse=upload"},
    {"a refused upload that a key answers lets the batch go on",
     {"T=M27C322", "Q"},
     [](platform::ScriptedInput& k) { k.type("x"); },
     0,
     {},
     {"M27C322"},
     {},
     13,
     "",
     "",
     ",refuse=upload"},
    {"a batch without Q stays interactive",
     {"T=D27C256", "BUS=W"},
     [](platform::ScriptedInput& k) { k.type("q").key(kKeyEnter); },
     0,
     {},
     {"Word/0"},
     {},
     13},
};

TEST(BatchRun, CommandLinesAndWhatTheyLeave) {
  for (const BatchRun& c : kBatchRuns) {
    SCOPED_TRACE(c.name);
    Rig rig(std::string("clock=virtual,prog=0") + c.sim);
    if (c.keys) c.keys(rig.keys());
    RunResult result = rig.run(c.args);
    EXPECT_EQ(result.exitCode, c.exitCode) << rig.screen().dumpText();
    EXPECT_EQ(dataCommands(rig), c.data);
    for (const std::string& text : c.shown)
      EXPECT_TRUE(onScreen(rig, text)) << text << "\n" << rig.screen().dumpText();
    for (const std::string& text : c.absent)
      EXPECT_FALSE(onScreen(rig, text)) << text << "\n" << rig.screen().dumpText();
    EXPECT_EQ(highlightedItem(rig), c.highlight) << rig.screen().dumpText();
    EXPECT_EQ(result.batchEnding, c.ending);
    EXPECT_EQ(result.failure, c.failure);
    EXPECT_TRUE(rig.keys().exhausted());
    EXPECT_TRUE(rig.spillFiles().empty());
  }
}

}  // namespace
}  // namespace kt7::test

namespace kt7::test {
namespace {

// Four bytes at 0 in Intel HEX, loaded at 0x100 by the batch offset (through the load dialog's
// batch path), then `between` (words after the load), then written at 0x100: what the chip holds
// there.
std::vector<std::uint8_t> loadAndWrite(Rig& rig, const std::vector<std::string>& between) {
  const std::string file = rig.tmpDir() + "/FILE.HEX";
  std::FILE* f = std::fopen(file.c_str(), "w");
  EXPECT_NE(f, nullptr);
  if (f == nullptr) return {};
  std::fputs(":040000001122334452\n:00000001FF\n", f);
  std::fclose(f);
  std::vector<std::string> words = {"T=D27C256", "L=" + file + ",100"};
  words.insert(words.end(), between.begin(), between.end());
  words.insert(words.end(), {"W=100,103,100", "Q"});
  RunResult result = rig.run(words);
  EXPECT_EQ(result.exitCode, 0) << rig.screen().dumpText();
  EXPECT_EQ(dataCommands(rig), std::vector<std::string>{"W000100000103"});
  std::vector<std::uint8_t> chip;
  for (std::uint32_t a = 0x100; a < 0x104; ++a) chip.push_back(rig.programmer().chip().read(a));
  return chip;
}

TEST(BatchRun, LoadsAFileAtTheGivenAddress) {
  ASSERT_TRUE(programCommands().loadDialog) << "F1 is not wired to the load dialog";
  Rig rig("clock=virtual,prog=0");
  EXPECT_EQ(loadAndWrite(rig, {}), (std::vector<std::uint8_t>{0x11, 0x22, 0x33, 0x44}));
  EXPECT_TRUE(onScreen(rig, "FILE.HEX"));
}

// SWAP=a,b swaps the pairs of the range unattended: the main loop tells the swap command that
// the batch runs, and nothing is asked.
TEST(BatchRun, SwapsTheGivenRangeWithoutAsking) {
  ASSERT_TRUE(programCommands().loadDialog) << "F1 is not wired to the load dialog";
  Rig rig("clock=virtual,prog=0");
  EXPECT_EQ(loadAndWrite(rig, {"SWAP=100,103"}),
            (std::vector<std::uint8_t>{0x22, 0x11, 0x44, 0x33}));
}

TEST(BatchRun, LAloneOpensTheLoadDialog) {
  // L goes through the load dialog's batch path.
  ASSERT_TRUE(programCommands().loadDialog) << "F1 is not wired to the load dialog";
  Rig rig("clock=virtual,prog=0");
  RunResult result = rig.run({"T=D27C256", "L", "W=0,FF,0", "Q"});
  EXPECT_EQ(result.exitCode, 3);
  EXPECT_TRUE(onScreen(rig, " Load file name = ")) << rig.screen().dumpText();
  EXPECT_TRUE(dataCommands(rig).empty());
  EXPECT_EQ(rig.kt().state.BatchMode, 0);
}

}  // namespace
}  // namespace kt7::test
