// A weak old chip read with --read-repeat: the pieces whose sums vary are read again and voted
// on bit by bit. A read that ends well holds the chip's true bytes and names every byte whose
// readings disagreed; a bit that will not settle fails the read openly, naming its address.
// Whole programs against the simulated programmer with weak cells, in virtual time.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "core/read_stability.h"
#include "harness/rig.h"
#include "harness/temp_dir.h"
#include "ops/bit_vote.h"

namespace kt7::test {
namespace {

std::vector<std::uint8_t> chipBytes(std::size_t n, std::uint32_t seed) {
  std::vector<std::uint8_t> bytes(n);
  for (std::uint8_t& b : bytes) {
    seed = seed * 1664525u + 1013904223u;
    b = static_cast<std::uint8_t>(seed >> 24);
  }
  return bytes;
}

std::vector<std::uint8_t> fileBytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// The stability the last read of the run recorded; nullptr when there is none.
const ReadStability* stabilityOf(Rig& rig) {
  const ReadStability* found = nullptr;
  for (const WordRecord& w : rig.kt().record.words)
    for (const StepRecord& s : w.steps)
      if (s.readCheck && s.readCheck->stability) found = &*s.readCheck->stability;
  return found;
}

// The chip image in a file of the test's own.
struct ChipFile {
  explicit ChipFile(std::vector<std::uint8_t> b) : bytes(std::move(b)) {
    std::ofstream(path(), std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()), std::ssize(bytes));
  }
  ~ChipFile() { std::filesystem::remove(path()); }
  std::string path() const { return dir.path + "/chip.bin"; }
  TempDir dir;
  std::vector<std::uint8_t> bytes;
};

struct RepeatRun {
  int exitCode = 0;
  std::vector<std::uint8_t> saved;  // the file the batch saved (empty when it did not)
  std::set<std::int64_t> listed;    // the bytes the stability names as unstable
  std::set<std::int64_t> varied;    // weak bytes whose readings over the line differed
  std::set<std::int64_t> weak;      // every weak byte of the chip
  std::string err;
  std::string screen;
  bool hasStability = false;
};

// One read of the whole chip and a save of it, with the rig's options as they are.
RepeatRun readChip(Rig& rig, const std::string& part, std::int64_t size,
                   const std::vector<std::string>& before = {}) {
  char range[32];
  std::snprintf(range, sizeof range, ",0,%X", static_cast<unsigned>(size - 1));
  const std::string saved = rig.tmpDir() + "/read.bin";
  std::filesystem::remove(saved);
  std::vector<std::string> args = {"T=" + part};
  args.insert(args.end(), before.begin(), before.end());
  args.insert(args.end(), {"R", "S=" + saved + range, "Q"});
  RepeatRun run;
  run.exitCode = rig.run(args).exitCode;
  run.saved = fileBytes(saved);
  run.err = rig.errorOutput();
  run.screen = rig.screen().dumpText();
  if (const ReadStability* st = stabilityOf(rig)) {
    run.hasStability = true;
    for (const UnstableByte& u : st->unstable) run.listed.insert(u.deviceAddress);
  }
  for (const auto& [address, b] : rig.programmer().chip().weakCells().bytes()) {
    run.weak.insert(address);
    if (b.sentVaried) run.varied.insert(address);
  }
  return run;
}

// The rule itself: the chance that a bit reading true with chance p settles on true, on false,
// or never, over the readings the rule takes (an exact sum over every sequence of readings).
struct RuleOdds {
  double right = 0, wrong = 0, unsettled = 0;
};

RuleOdds oddsOf(double p, int repeat) {
  RuleOdds odds;
  std::map<int, double> open = {{0, 1.0}};  // readings so far that read true -> probability
  for (int n = 1; n <= maxReadings(repeat); ++n) {
    std::map<int, double> next;
    for (auto [ones, chance] : open) {
      next[ones + 1] += chance * p;
      next[ones] += chance * (1 - p);
    }
    open.clear();
    for (auto [ones, chance] : next) {
      const std::optional<bool> settled = settledBit(ones, n - ones, repeat);
      if (!settled)
        open[ones] = chance;
      else
        (*settled ? odds.right : odds.wrong) += chance;
    }
  }
  for (auto [ones, chance] : open) odds.unsettled += chance;
  return odds;
}

TEST(BitVote, SettlesABitThatMostlyReadsTrueAndNotAFiftyFiftyOne) {
  struct Case {
    int repeat;
    double unsettledAt90;  // most chance that a 9-in-10 bit stays unsettled
    double settledAt50;    // most chance that a 50/50 bit settles
  };
  const Case cases[] = {{3, 0.01, 0.1}, {7, 2e-4, 0.02}, {15, 1e-7, 5e-4}, {31, 1e-14, 1e-6}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.repeat);
    const RuleOdds strong = oddsOf(0.9, c.repeat), even = oddsOf(0.5, c.repeat);
    EXPECT_LT(strong.unsettled, c.unsettledAt90);
    EXPECT_LT(strong.wrong, 1e-3 * strong.unsettled + 1e-12);
    EXPECT_LT(even.right + even.wrong, c.settledAt50);
  }
}

TEST(BitVote, VotesEachBitOfAByte) {
  struct Case {
    const char* name;
    std::vector<std::uint8_t> readings;
    std::uint8_t value, unstable, unsettled;
  };
  const std::vector<std::uint8_t> agreeing10(10, 0xA5), agreeing9(9, 0xA5);
  std::vector<std::uint8_t> oneOff13(13, 0x3C);
  oneOff13[4] = 0x3D;  // bit 0 once in 13: 12 - 2 = 10 settles it at 0
  std::vector<std::uint8_t> oneOff12(12, 0x3C);
  oneOff12[4] = 0x3D;  // once in 12: 11 - 2 = 9, still short
  std::vector<std::uint8_t> halves(49, 0x00);
  for (std::size_t i = 0; i < halves.size(); i += 2) halves[i] = 0x80;
  const Case cases[] = {
      {"ten agreeing readings settle", agreeing10, 0xA5, 0x00, 0x00},
      {"nine are one short", agreeing9, 0xA5, 0x00, 0xFF},
      {"one odd reading in thirteen settles", oneOff13, 0x3C, 0x01, 0x00},
      {"one odd reading in twelve does not yet", oneOff12, 0x3C, 0x01, 0x01},
      {"a bit that reads 1 half the time never settles", halves, 0x80, 0x80, 0x80},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const ByteVote vote = voteByte(c.readings, 7);
    EXPECT_EQ(vote.value, c.value);
    EXPECT_EQ(vote.unstable, c.unstable);
    EXPECT_EQ(vote.unsettled, c.unsettled);
  }
}

constexpr std::int64_t k512K = 0x80000;

// 40 weak bits that read true 9 times in 10, on a 512 KiB chip, ten seeds: at least nine reads
// save the chip's true bytes and name every byte whose readings differed; none saves a wrong one.
TEST(ReadRepeat, FortyWeakBitsOfA512KiBChipComeOutTrue) {
  ChipFile chip(chipBytes(k512K, 34));
  int exact = 0;
  for (int seed = 1; seed <= 10; ++seed) {
    SCOPED_TRACE(seed);
    Rig rig("chip=D27C040,in=" + chip.path() +
            ",weakbits=40,weakp=0.9,seed=" + std::to_string(seed));
    rig.options.readRepeat = 7;
    const RepeatRun run = readChip(rig, "D27C040", k512K);
    ASSERT_EQ(run.weak.size(), 40u);
    ASSERT_TRUE(run.hasStability);
    if (run.exitCode != 0) {
      // Only ever openly, at a weak byte.
      EXPECT_NE(run.err.find("did not settle"), std::string::npos) << run.err;
      EXPECT_TRUE(run.saved.empty());
      continue;
    }
    EXPECT_TRUE(run.saved == chip.bytes) << "a read that ended well saved a wrong byte";
    if (run.saved == chip.bytes) ++exact;
    for (std::int64_t a : run.varied) EXPECT_TRUE(run.listed.count(a)) << std::hex << a;
    for (std::int64_t a : run.listed) EXPECT_TRUE(run.weak.count(a)) << std::hex << a;
    // The weak cells did show: every seed has bytes whose readings differed.
    EXPECT_FALSE(run.listed.empty());
  }
  EXPECT_GE(exact, 9);
}

// One bit that reads 1 half the time fails the read, naming its address, in nine seeds of ten.
TEST(ReadRepeat, AFiftyFiftyBitFailsTheReadNamingIt) {
  ChipFile chip(chipBytes(k512K, 35));
  int named = 0;
  for (int seed = 1; seed <= 10; ++seed) {
    SCOPED_TRACE(seed);
    Rig rig("chip=D27C040,in=" + chip.path() + ",weak=4C3A1:5:0.5,seed=" + std::to_string(seed));
    rig.options.readRepeat = 7;
    const RepeatRun run = readChip(rig, "D27C040", k512K);
    if (run.exitCode == 0) {
      EXPECT_TRUE(run.saved == chip.bytes) << "a read that ended well saved a wrong byte";
      continue;
    }
    EXPECT_EQ(run.exitCode, 3);
    EXPECT_TRUE(run.saved.empty());
    const bool stderrNames = run.err.find("bit 5 of 04C3A1 did not settle") != std::string::npos;
    const bool screenNames = run.screen.find("NG : 04C3A1") != std::string::npos;
    EXPECT_TRUE(stderrNames) << run.err;
    EXPECT_TRUE(screenNames) << run.screen;
    if (stderrNames && screenNames) ++named;
  }
  EXPECT_GE(named, 9);
}

// The line spoils bytes as well: whatever ends well holds, at every address, the true byte or
// one the stability names as unstable.
TEST(ReadRepeat, WeakBitsAndBitErrorsOnTheLineNeverPassAWrongByte) {
  ChipFile chip(chipBytes(k512K, 36));
  for (const char* ber : {"1e-6", "1e-5"}) {
    int ended = 0;
    for (int seed = 1; seed <= 6; ++seed) {
      SCOPED_TRACE(std::string(ber) + " seed " + std::to_string(seed));
      Rig rig("chip=D27C040,in=" + chip.path() + ",weakbits=40,ber=" + ber +
              ",seed=" + std::to_string(seed));
      rig.options.readRepeat = 7;
      const RepeatRun run = readChip(rig, "D27C040", k512K);
      if (run.exitCode != 0) continue;
      ++ended;
      ASSERT_EQ(run.saved.size(), chip.bytes.size());
      for (std::size_t a = 0; a < chip.bytes.size(); ++a)
        if (run.saved[a] != chip.bytes[a]) {
          EXPECT_TRUE(run.listed.count(static_cast<std::int64_t>(a))) << std::hex << a;
        }
    }
    // The runs the line did not stop (start-up, a spoilt answer) do get through.
    EXPECT_GE(ended, 1);
  }
}

// A stable chip on a line that spoils bytes: the spoilt bytes are read again and voted back,
// and listed as unstable with the programmer's own sums agreeing (the line, not the chip); weak
// cells, which the programmer's sums see too, are marked where those sums disagreed.
TEST(ReadRepeat, TellsTheLinesErrorsFromTheChipsOwn) {
  ChipFile chip(chipBytes(k512K, 43));
  struct Case {
    const char* name;
    const char* sim;
    bool chip;  // the instability is the chip's
  };
  const Case cases[] = {
      {"bit errors on the line", ",ber=3e-6,seed=2", false},
      {"weak cells", ",weakbits=40,seed=2", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Rig rig("chip=D27C040,in=" + chip.path() + c.sim);
    rig.options.readRepeat = 7;
    const RepeatRun run = readChip(rig, "D27C040", k512K);
    ASSERT_EQ(run.exitCode, 0) << run.err;
    EXPECT_TRUE(run.saved == chip.bytes);
    const ReadStability* st = stabilityOf(rig);
    ASSERT_NE(st, nullptr);
    ASSERT_FALSE(st->unstable.empty());
    int varied = 0;
    for (const UnstableByte& u : st->unstable) varied += u.sumsVaried;
    if (c.chip)
      EXPECT_GT(varied, 0);
    else
      EXPECT_EQ(varied, 0);
    if (!c.chip) {
      EXPECT_TRUE(st->quiet.empty());
    }
  }
}

// The voted bytes go where the read put the chip's: on a word bus at ROM No. 1, weak cells on
// both sides of the buffer window's edge and at the chip's ends.
TEST(ReadRepeat, VotedBytesLandInTheirLaneAcrossWindowEdges) {
  const std::int64_t size = 0x20000;  // D27C010: its odd lane fills 0..3FFFF of the buffer
  ChipFile chip(chipBytes(size, 37));
  Rig rig("chip=D27C010,in=" + chip.path() +
          ",weak=00000:0,weak=07FFF:1,weak=08000:2,weak=0FFFF:3,weak=10000:4,weak=1FFFF:7,"
          "weakp=0.9,seed=5");
  rig.options.readRepeat = 7;
  const std::string saved = rig.tmpDir() + "/lane.bin";
  const int exitCode =
      rig.run({"T=D27C010", "BUS=W,1", "R", "S=" + saved + ",0,3FFFF", "Q"}).exitCode;
  ASSERT_EQ(exitCode, 0) << rig.errorOutput();
  const std::vector<std::uint8_t> lanes = fileBytes(saved);
  ASSERT_EQ(lanes.size(), 0x40000u);
  for (std::int64_t a = 0; a < size; ++a) {
    ASSERT_EQ(lanes[2 * a], 0xFF) << std::hex << a;
    ASSERT_EQ(lanes[2 * a + 1], chip.bytes[a]) << std::hex << a;
  }
  const ReadStability* st = stabilityOf(rig);
  ASSERT_NE(st, nullptr);
  // The weak bits do show, on both sides of the window's edge.
  EXPECT_GE(st->unstable.size(), 2u);
  for (const UnstableByte& u : st->unstable) EXPECT_EQ(u.bufferAddress, 2 * u.deviceAddress + 1);
}

// A programmer without block sums: every piece is read again, and the vote still holds.
TEST(ReadRepeat, WithoutBlockSumsEveryPieceIsReadAgain) {
  ChipFile chip(chipBytes(0x8000, 38));
  Rig rig("fw=39,chip=D27C256,in=" + chip.path() + ",weak=1234:6,weak=7FFF:0,weakp=0.9,seed=2");
  rig.options.readRepeat = 3;
  const RepeatRun run = readChip(rig, "D27C256", 0x8000);
  const ReadStability* st = stabilityOf(rig);
  ASSERT_NE(st, nullptr);
  EXPECT_FALSE(st->sums);
  EXPECT_EQ(st->sumsAsked, 0);
  EXPECT_EQ(st->piecesRead, 0x8000 / 128);
  EXPECT_GE(st->readings, 2 * (0x8000 / 16384));
  if (run.exitCode == 0) {
    EXPECT_TRUE(run.saved == chip.bytes);
    for (std::int64_t a : run.varied) EXPECT_TRUE(run.listed.count(a)) << std::hex << a;
  } else {
    EXPECT_NE(run.err.find("did not settle"), std::string::npos) << run.err;
  }
}

// Without --read-repeat a read that fails its check on a chip that reads differently each time
// says what to try; a line that spoils bytes does not get that line.
TEST(ReadCheck, AChipThatReadsDifferentlyEachTimeGetsAHint) {
  ChipFile chip(chipBytes(0x8000, 39));
  struct Case {
    const char* name;
    const char* sim;
    bool hint;
  };
  const Case cases[] = {
      {"a byte of 50/50 bits",
       ",weak=2345:0:0.5,weak=2345:1:0.5,weak=2345:2:0.5,weak=2345:3:0.5,weak=2345:4:0.5,"
       "weak=2345:5:0.5,weak=2345:6:0.5,weak=2345:7:0.5,seed=1",
       true},
      {"bit errors on the line", ",ber=1e-3,seed=1", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Rig rig("chip=D27C256,in=" + chip.path() + c.sim);
    const RepeatRun run = readChip(rig, "D27C256", 0x8000);
    const bool hinted =
        run.err.find("the chip reads differently each time at ") != std::string::npos &&
        run.err.find(": try --read-repeat=N\n") != std::string::npos;
    EXPECT_EQ(hinted, c.hint) << run.err;
    if (c.hint) {
      EXPECT_EQ(run.exitCode, 3);
      // The block named holds the weak byte.
      EXPECT_NE(run.err.find("at 002331-002663: try"), std::string::npos) << run.err;
    }
  }
}

}  // namespace
}  // namespace kt7::test

namespace kt7::test {
namespace {

// The menu's "5. READ" repeats where the chip is unstable as a batch R does, and keeps the
// screen the operator knows: the menu is back, nothing of the vote on it.
TEST(ReadRepeat, TheMenusReadRepeatsToo) {
  ChipFile chip(chipBytes(0x20000, 40));
  Rig rig("chip=D27C010,in=" + chip.path() + ",weakbits=12,weakp=0.8,seed=9");
  rig.options.readRepeat = 7;
  rig.keys().type("5\r\r\r\rY");
  rig.run({"T=D27C010"});
  const ReadStability* st = stabilityOf(rig);
  ASSERT_NE(st, nullptr);
  EXPECT_EQ(st->repeat, 7);
  EXPECT_GT(st->sumsAsked, 7 * 40);
  std::set<std::int64_t> weak, listed;
  for (const auto& [address, b] : rig.programmer().chip().weakCells().bytes()) {
    weak.insert(address);
    for (const UnstableByte& u : st->unstable)
      if (u.deviceAddress == address) listed.insert(address);
    if (b.sentVaried) {
      EXPECT_TRUE(listed.count(address)) << std::hex << address;
    }
  }
  EXPECT_FALSE(st->unstable.empty());
  for (const UnstableByte& u : st->unstable) EXPECT_TRUE(weak.count(u.deviceAddress));
  EXPECT_EQ(rig.row(4).find("3. WRITE") != std::string::npos, st->settled) << rig.row(4);
}

}  // namespace
}  // namespace kt7::test

namespace kt7::test {
namespace {

// Whatever the engine and the lanes, a repeated read of a weak chip leaves the buffer as a read
// of the same chip without weak cells does, and Check_Sum is the sum of those bytes.
TEST(ReadRepeat, LeavesTheBufferAsAStableChipsRead) {
  struct Case {
    const char* name;
    const char* part;
    std::int64_t size;
    const char* sim;
    std::vector<std::string> before;  // batch words before R
    const char* save;                 // the buffer range saved
  };
  const Case cases[] = {
      {"a stream read", "D27C010", 0x20000, ",noblock", {}, ",0,1FFFF"},
      {"block mode, byte bus", "D27C010", 0x20000, "", {}, ",0,1FFFF"},
      {"a word device on a long bus", "D27C210", 0x20000, "", {"BUS=L,1"}, ",0,3FFFF"},
      {"a byte device at ROM No. 3", "D27C010", 0x20000, "", {"BUS=L,3"}, ",0,7FFFF"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ChipFile chip(chipBytes(static_cast<std::size_t>(c.size), 41));
    std::vector<std::uint8_t> saved[2];
    std::uint16_t checkSum[2] = {};
    for (int weak = 0; weak < 2; ++weak) {
      Rig rig("chip=" + std::string(c.part) + ",in=" + chip.path() + c.sim +
              (weak ? ",weakbits=16,weakp=0.9,weak=0FFFF:0,weak=10000:7,seed=6" : ""));
      rig.options.readRepeat = weak ? 7 : 0;
      const std::string file = rig.tmpDir() + "/read.bin";
      std::vector<std::string> args = {"T=" + std::string(c.part)};
      args.insert(args.end(), c.before.begin(), c.before.end());
      args.insert(args.end(), {"R", "S=" + file + c.save, "Q"});
      ASSERT_EQ(rig.run(args).exitCode, 0) << rig.errorOutput();
      saved[weak] = fileBytes(file);
      for (const WordRecord& w : rig.kt().record.words)
        for (const StepRecord& s : w.steps)
          if (s.step.kind == ChipStepKind::kRead) checkSum[weak] = s.checkSum;
      if (weak) {
        const ReadStability* st = stabilityOf(rig);
        ASSERT_NE(st, nullptr);
        EXPECT_FALSE(st->unstable.empty());
      }
    }
    EXPECT_FALSE(saved[0].empty());
    EXPECT_TRUE(saved[1] == saved[0]) << "the voted bytes are not where the read puts them";
    std::uint16_t sum = 0;
    for (std::uint8_t b : chip.bytes) sum = static_cast<std::uint16_t>(sum + b);
    EXPECT_EQ(checkSum[0], sum);
    EXPECT_EQ(checkSum[1], sum);
  }
}

}  // namespace
}  // namespace kt7::test

namespace kt7::test {
namespace {

// Two weak bits in one piece settle after different numbers of readings: the buffer must get
// the vote, not whatever the piece's last reading happened to be, and Check_Sum its sum.
TEST(ReadRepeat, TheBufferGetsTheVoteNotTheLastReading) {
  ChipFile chip(chipBytes(0x20000, 42));
  std::string weak;
  for (int i = 0; i < 24; ++i) {
    char pair[64];
    const unsigned a = 0x1000u + static_cast<unsigned>(i) * 0x1357u;
    std::snprintf(pair, sizeof pair, ",weak=%X:%d:0.9,weak=%X:%d:0.9", a, i % 8, a + 5,
                  (i + 3) % 8);
    weak += pair;
  }
  int exact = 0;
  for (int seed = 1; seed <= 3; ++seed) {
    SCOPED_TRACE(seed);
    Rig rig("chip=D27C010,in=" + chip.path() + weak + ",seed=" + std::to_string(seed));
    rig.options.readRepeat = 7;
    const RepeatRun run = readChip(rig, "D27C010", 0x20000);
    if (run.exitCode != 0) continue;
    EXPECT_TRUE(run.saved == chip.bytes) << "the buffer holds a last reading, not the vote";
    exact += run.saved == chip.bytes;
    std::uint16_t sum = 0;
    for (std::uint8_t b : chip.bytes) sum = static_cast<std::uint16_t>(sum + b);
    for (const WordRecord& w : rig.kt().record.words)
      for (const StepRecord& s : w.steps)
        if (s.step.kind == ChipStepKind::kRead) {
          EXPECT_EQ(s.checkSum, sum);
        }
  }
  EXPECT_GE(exact, 2);
}

}  // namespace
}  // namespace kt7::test
