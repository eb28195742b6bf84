// The first promise, held against every data path: under every fault the simulated programmer
// can put on the line, a run that carries a check and succeeds holds exactly the chip's (or the
// image's) bytes, with their Check_Sum; a run without a check says which check is missing; and
// every failure is open. The cases are the data operations on chips of one window, several
// windows and 4 MiB, byte-wide and word-wide devices, over byte, word and long buses, with ranges
// that start and end inside windows and blocks, each under each fault for several seeds.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "harness/integrity_oracle.h"
#include "ops/byte_lanes.h"
#include "ops/engines.h"
#include "ops/ops_rig.h"

namespace kt7::test {
namespace {

const OracleOperation kOperations[] = {
    {"write, then data verify", OracleStep::kWrite, OracleStep::kVerify, 40, true, false},
    {"write, then block-sum verify", OracleStep::kWrite, OracleStep::kSumVerify, 40, true, false},
    {"data verify", OracleStep::kVerify, OracleStep::kNone, 40, true, false},
    {"block-sum verify", OracleStep::kSumVerify, OracleStep::kNone, 40, true, false},
    {"stream read, checked", OracleStep::kStreamRead, OracleStep::kNone, 40, true, true},
    {"block read, checked", OracleStep::kBlockRead, OracleStep::kNone, 40, true, false},
    {"stream read, unchecked", OracleStep::kStreamRead, OracleStep::kNone, 40, false, true},
    {"block read, unchecked", OracleStep::kBlockRead, OracleStep::kNone, 40, false, false},
    {"block read, firmware 39", OracleStep::kBlockRead, OracleStep::kNone, 39, true, false},
};

const OracleChip kChips[] = {
    {"one window, a range inside blocks", "D27C256", 0x0123, 0x7ABC, 0x0123, 1, 0},
    {"several windows, a range across them", "AM29F040", 0x0FF37, 0x2100A, 0x0FF37, 1, 0},
    {"word bus, ROM 1, across windows", "AM29F040", 0x07F81, 0x1080A, 0x0FF00, 2, 1},
    {"long bus, ROM 3, across windows", "AM29F040", 0x03FC1, 0x0840A, 0x0FF00, 4, 3},
    // A 16-bit device: its ranges start on a word and end on one's odd byte.
    {"a word device, across windows", "Am27C4096", 0x0FF02, 0x2100B, 0x0FF02, 2, 0},
    {"a word device on a long bus, ROM 1", "Am27C4096", 0x07F82, 0x1080B, 0x0FF00, 4, 1},
};

// Faults whose point in the run is drawn from the seed carry %K (a byte count of up to `span`).
const OracleFault kFaults[] = {
    {"a clean line", "", 0},
    {"bit errors at 1e-7", "ber=1e-7", 0},
    {"bit errors at 1e-6", "ber=1e-6", 0},
    {"bit errors at 1e-5", "ber=1e-5", 0},
    {"bit errors at 1e-4", "ber=1e-4", 0},
    {"bit errors towards the programmer", "pcber=1e-5", 0},
    {"bytes lost towards the PC", "drop=2e-5", 0},
    {"bytes lost towards the programmer", "pcdrop=2e-4", 0},
    {"a pause at a random point", "readpause=%K:300", 60000},
    {"a stray letter in a sum", "sumstray=%K", 20},
    {"a held block", "blockhold=%K:2", 100},
    {"a hang-up at a random point", "hangup=%K", 40000},
    {"a byte spoilt at a random point", "readbad=%K", 60000},
    {"a byte inserted into the data", "readinsert=%K", 60000},
    {"a byte left after the data", "readtail=1", 0},
    {"a data byte that fails", "failat=%K", 60000},
    {"a spoilt block sum", "sumbad=%K", 20},
    {"the sums refused", "sumf=1", 0},
    // An operation here makes some 10 to 800 idle passes.
    {"a signal at a random point", "", 300, true},
};

constexpr int kSeeds = 2;

// Under the sanitizers every run costs some twenty times as much: there the table is thinned
// (one seed; each operation and chip a third of the faults, a different third for each pair),
// so that every fault still meets every operation somewhere.
#if defined(__SANITIZE_ADDRESS__)
constexpr bool kThinned = true;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
constexpr bool kThinned = true;
#else
constexpr bool kThinned = false;
#endif
#else
constexpr bool kThinned = false;
#endif

TEST(IntegrityOracle, ExitZeroMeansTheRightBytes) {
  OracleTally total;
  std::size_t pair = 0;
  for (const OracleOperation& op : kOperations) {
    for (const OracleChip& chip : kChips) {
      ++pair;
      for (std::size_t f = 0; f < std::size(kFaults); ++f) {
        const OracleFault& fault = kFaults[f];
        if (kThinned && (f + pair) % 3 != 0) continue;
        OracleTally row;
        for (int seed = 1; seed <= (kThinned ? 1 : kSeeds); ++seed) {
          SCOPED_TRACE(std::string(op.name) + " / " + chip.name + " / " + fault.name + " / seed " +
                       std::to_string(seed));
          std::string why;
          row += runOracleCase(op, chip, fault, static_cast<unsigned>(seed), &why);
          EXPECT_EQ(why, "");
        }
        total += row;
      }
    }
  }
  // The faults strike: many runs fail (openly), many succeed exactly.
  const int scale = kThinned ? 6 : 1;
  EXPECT_GT(total.failed, 50 / scale);
  EXPECT_GT(total.exact, 300 / scale);
  EXPECT_GT(total.unchecked, 50 / scale);
  EXPECT_EQ(total.wrong, 0);
  std::printf("oracle: %d exact, %d unchecked, %d failed openly, %d wrong\n", total.exact,
              total.unchecked, total.failed, total.wrong);
}

// Cases the fuzz target found (fuzz/integrity_oracle_fuzz.cpp; their inputs are in its corpus),
// each with the seed that broke the promise: the chip's bytes and the fault's point are drawn
// from it.
struct FoundCase {
  const OracleOperation& op;
  OracleChip chip;
  OracleFault fault;
  unsigned seed;
};

// The fuzz target's small ranges.
const OracleChip kFuzzAcrossAWindow{"across a window", "AM29F040", 0x0F837, 0x1080A, 0x0F837, 1, 0};
const OracleChip kFuzzInsideAWindow{"inside one window", "D27C256", 0x0123, 0x1ABC, 0x0123, 1, 0};
const OracleChip kFuzzWordBus{
    "word bus across a window", "AM29F040", 0x07C81, 0x0840A, 0x0F900, 2, 1};

const FoundCase kFoundCases[] = {
    // A byte inserted into the first block, after its last byte had been taken for the block's
    // end: every block after it comes shifted by one, and the one sum of the range still agrees
    // (the byte in front is the one pushed out at the end). Only the byte left over after the
    // last one shows it.
    {kOperations[5],
     kFuzzAcrossAWindow,
     {"a byte inserted", "ber=1e-8,readinsert=38", 0},
     16843066},
    {kOperations[5], kFuzzWordBus, {"a byte inserted", "readinsert=38", 0}, 2577},
    // The same in a stream: the range is one stream, and its bytes shift as one.
    {kOperations[4], kFuzzAcrossAWindow, {"a byte inserted", "readinsert=38", 0}, 1892},
    {kOperations[4], kFuzzWordBus, {"a byte inserted", "readinsert=38", 0}, 22},
    // Readings that agreed went in, and then an "N" to a sum that matched them had the block read
    // again: Check_Sum was moved from the bytes of the reading before, not from those the buffer
    // held.
    {kOperations[5], kFuzzAcrossAWindow, {"an N to a sum", "ber=1e-4,sumn=3", 0}, 2583722563u},
    {kOperations[5],
     kFuzzInsideAWindow,
     {"a spoilt sum", "ber=1e-4,sumbad=7,readbad=1", 0},
     12779560},
};

TEST(IntegrityOracle, TheFuzzersCasesHold) {
  for (const FoundCase& c : kFoundCases) {
    SCOPED_TRACE(std::string(c.op.name) + " / " + c.chip.name + " / " + c.fault.options +
                 " / seed " + std::to_string(c.seed));
    std::string why;
    const OracleTally tally = runOracleCase(c.op, c.chip, c.fault, c.seed, &why);
    EXPECT_EQ(why, "");
    EXPECT_EQ(tally.wrong, 0);
  }
}

// The 4 MiB chip, whole: read both ways over a line with bit errors and with a byte spoilt
// somewhere, written and verified by its block sums.
TEST(IntegrityOracle, AFourMebibyteChip) {
  if (kThinned) GTEST_SKIP() << "4 MiB runs take minutes under the sanitizers";
  const OracleChip chip{"4 MiB", "MBM29F033", 0, 0x3FFFFF, 0, 1, 0};
  struct Case {
    const OracleOperation& op;
    OracleFault fault;
    unsigned seed;
  };
  const Case cases[] = {
      {kOperations[5], {"bit errors at 1e-6", "ber=1e-6", 0}, 1},
      {kOperations[5], {"bit errors at 1e-6", "ber=1e-6", 0}, 2},
      {kOperations[4], {"a byte spoilt at a random point", "readbad=%K", 4000000}, 1},
      {kOperations[1], {"a clean line", "", 0}, 1},
  };
  OracleTally total;
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.op.name) + " / " + c.fault.name + " / seed " +
                 std::to_string(c.seed));
    std::string why;
    total += runOracleCase(c.op, chip, c.fault, c.seed, &why);
    EXPECT_EQ(why, "");
  }
  EXPECT_EQ(total.wrong, 0);
  EXPECT_GE(total.exact, 3);
}

}  // namespace
}  // namespace kt7::test
