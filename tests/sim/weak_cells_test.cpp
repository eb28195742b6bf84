// The weak cells of the simulated chip: bits that read their true value only with some chance,
// in the programmer's sums as well as in the bytes of a read, where the line's bit errors only
// spoil what is sent.
#include "sim/weak_cells.h"

#include <gtest/gtest.h>

#include <bit>
#include <cstdio>
#include <map>
#include <string>

#include "pc_side.h"

namespace kt7::sim {
namespace {

// Chip bytes 0..7 are 0..7: the sum of 0..7 is 0x1C.
void fillChip(PcSide& pc) {
  for (std::uint32_t a = 0; a < 8; ++a) pc.sim->chip().write(a, static_cast<std::uint8_t>(a));
}

std::string readBytes(PcSide& pc, const char* command, std::size_t count) {
  EXPECT_EQ(pc.exchange(command), command);
  pc.sendLine("Y");
  std::string got = pc.collect(100 * kMs);
  EXPECT_EQ(got.size(), count);
  return got;
}

// A bit that never reads true is wrong in every sum and every read; one that always does, never.
TEST(WeakCells, ShowInTheSumsAndTheReadsAlike) {
  struct Case {
    const char* options;
    const char* sum;     // the sum of 0..7
    std::uint8_t third;  // byte 3 as read
  };
  const Case cases[] = {
      {"noblock", "G01001C", 3},
      {"noblock,weak=3:2:0", "G010020", 7},        // bit 2 of byte 3 always set
      {"noblock,weak=3:0:0", "G01001B", 2},        // bit 0 always clear
      {"noblock,weak=3:0:1", "G01001C", 3},        // always true
      {"noblock,weak=3:0,weakp=0", "G01001B", 2},  // weakp= for bits named without a chance
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.options);
    PcSide pc(c.options);
    fillChip(pc);
    EXPECT_EQ(pc.exchange("s000000000007"), c.sum);
    const std::string got = readBytes(pc, "R000000000007", 8);
    ASSERT_EQ(got.size(), 8u);
    EXPECT_EQ(static_cast<std::uint8_t>(got[3]), c.third);
    // The chip itself keeps its true bytes.
    EXPECT_EQ(pc.sim->chip().read(3), 3);
  }
}

// A bit that reads true 9 times in 10 is wrong in about a tenth of the sums; which ones the
// seed decides.
TEST(WeakCells, ReadTrueWithTheirChanceAndTheSeedsDraws) {
  std::string firstRun;
  for (int run = 0; run < 2; ++run) {
    PcSide pc("weak=5:7:0.9,seed=4");
    fillChip(pc);
    int wrong = 0;
    std::string sums;
    for (int i = 0; i < 1000; ++i) {
      const std::string answer = pc.exchange("s000000000007").value_or("");
      sums += answer.substr(3);
      if (answer.substr(3) != "001C") ++wrong;
    }
    EXPECT_GT(wrong, 60);
    EXPECT_LT(wrong, 140);
    if (run == 0)
      firstRun = sums;
    else
      EXPECT_EQ(sums, firstRun);  // the same seed, the same readings
    const WeakByte& b = pc.sim->chip().weakCells().bytes().at(5);
    EXPECT_EQ(b.readings, 1000);
    EXPECT_EQ(b.misreadings, wrong);
    EXPECT_EQ(b.sent, 0);  // sums send no byte
  }
}

// weakbits= places that many weak bits, weakrate= about its share of the chip's bits, each
// within the chip and where the seed says; a weak= address beyond the chip is no cell.
TEST(WeakCells, PlacedByCountRateOrAddress) {
  struct Case {
    const char* options;
    std::size_t least, most;  // weak bits
  };
  const Case cases[] = {
      {"weakbits=40,seed=1", 40, 40},
      {"weakbits=40,seed=2", 40, 40},
      {"weakrate=1e-4,seed=3", 262144 / 10000 / 2, 262144 * 2 / 10000},
      {"weak=7FFF:1,weak=8000:1", 1, 1},  // the default chip has 32 KiB
  };
  std::map<std::uint32_t, WeakByte> earlier;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.options);
    PcSide pc(c.options);
    const auto& bytes = pc.sim->chip().weakCells().bytes();
    std::size_t bits = 0;
    for (const auto& [address, b] : bytes) {
      EXPECT_LT(address, 0x8000u);
      bits += static_cast<std::size_t>(std::popcount(b.mask));
    }
    EXPECT_GE(bits, c.least);
    EXPECT_LE(bits, c.most);
    if (!earlier.empty() && std::string(c.options).starts_with("weakbits")) {
      bool same = true;
      for (const auto& [address, b] : bytes) same = same && earlier.count(address) != 0;
      EXPECT_FALSE(same) << "another seed chose the same places";
    }
    earlier = bytes;
  }
}

TEST(WeakCells, OptionsAreChecked) {
  struct Case {
    const char* text;
    bool ok;
  };
  const Case cases[] = {
      {"weak=1234:7", true},           {"weak=1234:7:0.5", true},
      {"weak=FFFFFF:0", true},         {"weak=1234", false},
      {"weak=1234:8", false},          {"weak=:3", false},
      {"weak=1234567:0", false},       {"weak=12G4:0", false},
      {"weak=1234:0:1.5", false},      {"weakbits=-1", false},
      {"weakrate=0.5", false},         {"weakp=2", false},
      {"weakp=0.75,weakbits=3", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    SimOptions o;
    std::string error;
    EXPECT_EQ(parseSimOptions(c.text, o, error), c.ok) << error;
  }
  SimOptions o;
  std::string error;
  ASSERT_TRUE(parseSimOptions("weak=ABC:3:0.25,weak=10:0,weakp=0.75", o, error));
  ASSERT_EQ(o.weakBits.size(), 2u);
  EXPECT_EQ(o.weakBits[0].address, 0xABCu);
  EXPECT_EQ(o.weakBits[0].bit, 3);
  EXPECT_EQ(o.weakBits[0].trueChance, 0.25);
  EXPECT_FALSE(o.weakBits[1].trueChance);
  EXPECT_DOUBLE_EQ(o.weakTrue, 0.75);
}

}  // namespace
}  // namespace kt7::sim
