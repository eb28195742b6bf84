// The blank check on the simulated chip: the command, the verdict and its messages.
#include <gtest/gtest.h>

#include "ops/blank_erase_protect_engines.h"
#include "ops/ops_rig.h"
#include "testing/scripted_input.h"

namespace kt7::test {
namespace {

TEST(BlankCheckEngine, CommandVerdictAndMessages) {
  struct Case {
    const char* name;
    const char* options;
    const char* part;
    std::int32_t start, end;
    int nonBlankAt;  // a chip byte 0x5A there; -1 for none
    int result;
    std::vector<std::string> commands;
    std::string row8, row9, row13, row14;
  };
  const Case cases[] = {
      {"a word device's end made odd",
       "",
       "Am27C4096",
       0,
       0xFFE,
       -1,
       0,
       {"B000000000FFF", "Y"},
       "BLANK CHECKKING",
       "",
       "",
       ""},
      {"a byte after the range",
       "",
       "HN27C256HG",
       0,
       0x1FF,
       0x200,
       0,
       {"B0000000001FF", "Y"},
       "BLANK CHECKKING",
       "",
       "",
       ""},
      // "G" says blank as well as "T" does.
      {"blank, said with G",
       "blankfinal=G",
       "HN27C256HG",
       0,
       0x7FFF,
       -1,
       0,
       {"B000000007FFF", "Y"},
       "BLANK CHECKKING",
       "",
       "",
       ""},
      // The programmer's line without its "N": the address and the byte found there.
      {"not blank",
       "",
       "HN27C256HG",
       0,
       0x7FFF,
       0x123,
       -1,
       {"B000000007FFF", "Y"},
       "BLANK CHECKKING",
       "",
       "NG : 000123 5A",
       "Press any key."},
      // Rows 8 and 9, not 13 and 14, and no go-ahead.
      {"the echo differs",
       "refuse=B",
       "HN27C256HG",
       0,
       0x7FFF,
       -1,
       -1,
       {"B000000007FFF"},
       "Cannot execute!",
       "Press any key.",
       "",
       ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    OpsRig rig(std::string("chip=") + c.part + (*c.options ? "," : "") + c.options);
    OpsRig::EngineRun run;
    std::string row8, row9;
    rig.engine(
        run,
        [&](Kt7& kt) {
          selectPart(kt, c.part);
          if (c.nonBlankAt >= 0) rig.programmer().chip().write(c.nonBlankAt, 0x5A);
        },
        [&](Kt7& kt) {
          int r = blankCheckEngine(kt, c.start, c.end);
          row8 = rig.panelText(8);
          row9 = rig.panelText(9);
          return r;
        });
    if (c.result != 0) rig.keys().type("x");
    rig.run();
    EXPECT_EQ(run.result, c.result);
    EXPECT_EQ(run.commands, c.commands);
    // " Cannot execute!" begins with a blank in column 4.
    EXPECT_EQ(row8.find(c.row8) != std::string::npos, true) << row8;
    EXPECT_EQ(row9, c.row9);
    EXPECT_EQ(run.row13, c.row13);
    EXPECT_EQ(run.row14, c.row14);
    EXPECT_EQ(run.tones, c.result == 0 ? 0 : 3);
    EXPECT_TRUE(rig.keys().exhausted());
  }
}

// The verdict comes when the programmer has read the range, however long that takes where an
// operator is at the keys: here 33 s for the 32 KiB, far beyond any time-out of a reply.
TEST(BlankCheckEngine, WaitsAsLongAsTheProgrammerNeeds) {
  OpsRig rig("blanktime=1000000");
  rig.pc.env["KT7_SILENCE"] = "5";
  OpsRig::EngineRun run;
  rig.engine(
      run, [](Kt7&) {}, [](Kt7& kt) { return blankCheckEngine(kt, 0, 0x7FFF); });
  // A key the operator presses later: there is a key source all along.
  rig.keys().type("x");
  rig.run();
  EXPECT_EQ(run.result, 0);
  EXPECT_GE(run.took, 32'768 * std::int64_t{1'000'000});
  EXPECT_EQ(rig.programmer().log().count(sim::SimEventKind::kBreak), 0);
}

}  // namespace
}  // namespace kt7::test
