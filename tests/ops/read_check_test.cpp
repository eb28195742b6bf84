#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "ops/engines.h"
#include "ops/ops_rig.h"

namespace kt7::test {
namespace {

// The default part holds 32 KiB: its check sums 40 blocks of 819 bytes. The simulator's readbad=K
// counts the bytes of every read since power-up from 1, so the K of a byte in a reading of block 1
// after the whole read is 0x8000 + 819 * (reading - 1) + offset + 1.
constexpr long kRead = 0x8000;
constexpr long kBlock = 819;

std::string spoilt(std::vector<long> bytes) {
  std::string options = "noblock";
  for (long k : bytes) options += ",readbad=" + std::to_string(k);
  return options;
}

struct CheckCase {
  const char* name;
  std::string options;
  int result;
  ReadCheckOutcome outcome;
  const char* box;    // the failure's box, "" when none
  bool stderrNote;    // the refusal's line on standard error
  bool sequenceLeft;  // the read gave up with the sum sequence open: "x" comes after its last "c"
};

const CheckCase kChecks[] = {
    {"a block spoilt once is read again", spoilt({1}), 0, ReadCheckOutcome::kMatched, "", false,
     false},
    {"a block spoilt exactly three times still reads", spoilt({1, kRead + 1, kRead + kBlock + 1}),
     0, ReadCheckOutcome::kMatched, "", false, false},
    {"a block spoilt four times gives up, and leaves the sum sequence",
     spoilt({1, kRead + 1, kRead + kBlock + 1, kRead + 2 * kBlock + 1}), -1,
     ReadCheckOutcome::kFailed, "Comunication error occured!", false, true},
    {"single errors in five blocks each read again", spoilt({0x10, 0x1000, 0x2000, 0x3000, 0x4000}),
     0, ReadCheckOutcome::kMatched, "", false, false},
    // Bytes 1 and 2 hold 07 and 0E: their lowest bits inverted give -1 and +1, so the block's sum
    // is the chip's. The error in another block shows the line is spoiling bytes.
    {"two errors that cancel in a block's sum, with another error elsewhere",
     spoilt({2, 3, 0x2000}), 0, ReadCheckOutcome::kMatched, "", false, false},
    {"a programmer that refuses the sums leaves the read standing, unchecked", "noblock,sumf=1", 0,
     ReadCheckOutcome::kRefused, "", true, false},
    {"an F to a later sum fails the read", "noblock,sumf=2", -1, ReadCheckOutcome::kFailed,
     " Cannot execute!", false, false},
    {"a stray letter in the check fails the read", "noblock,sumstray=3", -1,
     ReadCheckOutcome::kFailed, "Comunication error occured!", false, false},
    {"a byte left on the line after the data is no answer to a sum", "noblock,readtail=1", 0,
     ReadCheckOutcome::kMatched, "", false, false},
};

// A checked read ends with the chip's bytes, or fails openly; a refusal of the sums is no fault of
// the line and leaves the read standing with its outcome said.
TEST(ReadCheck, EndsWithTheChipsBytesOrFailsOpenly) {
  for (const CheckCase& c : kChecks) {
    SCOPED_TRACE(c.name);
    OpsRig rig(c.options);
    OpsRig::EngineRun run;
    run.kept.resize(0x8000);
    rig.engine(
        run,
        [&](Kt7&) {
          for (std::uint32_t a = 0; a < 0x8000; ++a)
            rig.programmer().chip().write(a, opsPattern(a));
        },
        [](Kt7& kt) { return readEngine(kt, 0, 0x7FFF, 0); });
    std::string box;
    if (*c.box != 0) {
      rig.keys().call([&] {
        for (int r = 1; r <= 25; ++r) box += rig.row(r) + "\n";
      });
      rig.keys().type("x");
    }
    rig.run();
    EXPECT_EQ(run.result, c.result);
    EXPECT_EQ(rig.kt().readCheck.outcome, c.outcome);
    if (*c.box != 0) {
      EXPECT_NE(box.find(c.box), std::string::npos) << box;
    }
    const std::string note = "the read was not checked: the programmer refused its block sums\n";
    EXPECT_EQ(rig.errorOutput().find(note) != std::string::npos, c.stderrNote) << rig.errorOutput();
    const std::vector<std::string> sent = rig.commands();
    std::size_t lastOpen = sent.size();
    for (std::size_t i = 0; i < sent.size(); ++i)
      if (sent[i][0] == 's' && sent[i].back() == 'c') lastOpen = i;
    if (c.sequenceLeft) {
      ASSERT_LT(lastOpen + 1, sent.size());
      EXPECT_EQ(sent[lastOpen + 1], "x");
    }
    // The check reads again only after leaving the sequence: no "R" right after a "c".
    for (std::size_t i = 0; i + 1 < sent.size(); ++i)
      if (sent[i][0] == 's' && sent[i].back() == 'c') {
        EXPECT_NE(sent[i + 1][0], 'R') << i;
      }
    if (c.result != 0) continue;
    EXPECT_TRUE(run.buffer(0, 0x8000) == rig.chip(0, 0x8000)) << "the buffer differs";
    EXPECT_EQ(run.checkSum, rig.programmer().chip().sum(0, 0x7FFF));
  }
}

}  // namespace
}  // namespace kt7::test
