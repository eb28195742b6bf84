/*
 * Checks how an option string becomes a SimOptions, and what building a programmer from one adds.
 * The first tests call the parser alone and compare fields or the exact error text. The later ones
 * go through SimulatedProgrammer::create() or openSimulatedLine(), where chip names are looked up
 * in testChips and image files are opened. The chip is saved when its programmer is destroyed, so
 * a test must let go of the programmer or its line before it reads the output file.
 */
#include "sim/options.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <fstream>

#include "pc_side.h"
#include "platform/time/virtual_clock.h"
#include "sim/simulated_programmer.h"

namespace kt7::sim {
namespace {

TEST(SimOptions, EmptyStringKeepsTheDefaults) {
  SimOptions o;
  std::string error;
  ASSERT_TRUE(parseSimOptions("", o, error)) << error;
  EXPECT_EQ(o.firmwareVersion, 40);
  // One means that the first greeting is already answered.
  EXPECT_EQ(o.ackFrom, 1);
  EXPECT_FALSE(o.virtualClock);
  EXPECT_FALSE(o.silent);
  EXPECT_TRUE(o.chip.empty());
  // Off unless asked for. The parser refuses uploadfail=0, so the option cannot be written with a
  // value that looks like off.
  EXPECT_FALSE(o.uploadFail);
}

TEST(SimOptions, ParsesEveryOption) {
  SimOptions o;
  std::string error;
  // All the options share one string, which also shows that they do not disturb each other.
  // "refuse" and "patternnone" appear more than once and must add up, not overwrite.
  ASSERT_TRUE(parseSimOptions(
      "fw=38,chip=AM29F002BT,in=chip.bin,out=chip-after.bin,ber=1e-6,drop=0.25,seed=7,"
      "clock=virtual,nocarrier,silent,noack,ackfrom=3,noblock,refuse=T,refuse=upload,refuse=P,"
      "id=0401a4,patternerr=2,patterncut=10,patternhigh=115200,patternnone=57600,"
      "patternnone=9600,cts=low,uploadfail=100,silentfrom=X02,carrierlost=5,readpause=300:30,"
      "gaps=16,sumstray=3,hangup=9",
      o, error))
      << error;
  EXPECT_EQ(o.firmwareVersion, 38);
  EXPECT_EQ(o.chip, "AM29F002BT");
  EXPECT_EQ(o.inFile, "chip.bin");
  EXPECT_EQ(o.outFile, "chip-after.bin");
  EXPECT_DOUBLE_EQ(o.bitErrorRate, 1e-6);
  EXPECT_DOUBLE_EQ(o.dropRate, 0.25);
  EXPECT_EQ(o.seed, 7u);
  EXPECT_TRUE(o.virtualClock);
  EXPECT_TRUE(o.noCarrier && o.silent && o.noAck && o.noBlock && o.ctsLow && o.refuseUpload);
  EXPECT_EQ(o.ackFrom, 3);
  // "refuse=upload" sets refuseUpload, checked above, and must not land here as a command prefix.
  EXPECT_EQ(o.refusedPrefixes, (std::vector<std::string>{"T", "P"}));
  EXPECT_EQ(o.idDigits, "0401a4");
  EXPECT_EQ(o.patternErrors, 2);
  EXPECT_EQ(o.patternCut, 10);
  EXPECT_EQ(o.patternHigh, speedBit(115200));
  // Each speed has a bit of its own, so several fit in one field.
  EXPECT_EQ(o.patternNone, speedBit(57600) | speedBit(9600));
  EXPECT_EQ(o.uploadFail, 100);
  EXPECT_EQ(o.silentFrom, "X02");
  EXPECT_EQ(o.carrierLostAt, 5);
  EXPECT_EQ(o.readPauseAt, 300);
  // Written as position:milliseconds and kept in nanoseconds, so 300:30 is a pause of 30,000,000
  // ns at 300.
  EXPECT_EQ(o.readPauseNs, 30'000'000);
  EXPECT_EQ(o.gapNs, 16'000'000);
  EXPECT_EQ(o.sumStray, 3);
  EXPECT_EQ(o.hangUpAt, 9);
}

// A refused string names the option as written, so the user sees what to fix.
TEST(SimOptions, RefusesUnknownAndMalformedOptions) {
  struct Case {
    const char* text;
    const char* error;
  };
  // The message quotes the faulty item alone, not the whole string: "fw=40,bogus=1" names
  // "bogus=1". Names are case-sensitive. A known name with a missing, surplus or out-of-range
  // value is a bad value, not an unknown option. Some limits come from the protocol: a version
  // must fit the one byte of its reply, so 256 is refused, and a pattern has 256 bytes, so it
  // cannot be cut at 257. Trailing characters count too, as in "1e-6x".
  const Case cases[] = {
      {"xyz", "unknown simulator option \"xyz\""},
      {"fw=40,bogus=1", "unknown simulator option \"bogus=1\""},
      {"FW=40", "unknown simulator option \"FW=40\""},
      {"fw=x", "bad value in simulator option \"fw=x\""},
      {"fw=256", "bad value in simulator option \"fw=256\""},
      {"fw", "bad value in simulator option \"fw\""},
      {"fw=", "bad value in simulator option \"fw=\""},
      {"silent=1", "bad value in simulator option \"silent=1\""},
      {"ackfrom=0", "bad value in simulator option \"ackfrom=0\""},
      {"verifyfail=", "bad value in simulator option \"verifyfail=\""},
      {"verifyfail=10:", "bad value in simulator option \"verifyfail=10:\""},
      {"verifyfail=10:100", "bad value in simulator option \"verifyfail=10:100\""},
      {"verifyfail=x", "bad value in simulator option \"verifyfail=x\""},
      {"ber=2", "bad value in simulator option \"ber=2\""},
      {"ber=1e-6x", "bad value in simulator option \"ber=1e-6x\""},
      {"seed=-1", "bad value in simulator option \"seed=-1\""},
      {"clock=fast", "bad value in simulator option \"clock=fast\""},
      {"blankfinal=N", "bad value in simulator option \"blankfinal=N\""},
      {"id=12345", "bad value in simulator option \"id=12345\""},
      {"id=12345G", "bad value in simulator option \"id=12345G\""},
      {"idshort=6", "bad value in simulator option \"idshort=6\""},
      {"drainbytes=x", "bad value in simulator option \"drainbytes=x\""},
      {"idshort=-1", "bad value in simulator option \"idshort=-1\""},
      {"patternnone=1234", "bad value in simulator option \"patternnone=1234\""},
      {"patterncut=257", "bad value in simulator option \"patterncut=257\""},
      {"cts=high", "bad value in simulator option \"cts=high\""},
      {"uploadfail=0", "bad value in simulator option \"uploadfail=0\""},
      {"refuse=", "bad value in simulator option \"refuse=\""},
      {"readpause=300", "bad value in simulator option \"readpause=300\""},
      {"readpause=0:30", "bad value in simulator option \"readpause=0:30\""},
      {"gaps=0", "bad value in simulator option \"gaps=0\""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    // New for each row, so that no row depends on what an earlier one left behind.
    SimOptions o;
    std::string error;
    EXPECT_FALSE(parseSimOptions(c.text, o, error));
    EXPECT_EQ(error, c.error);
  }
}

TEST(SimOptions, EveryOptionHasItsHelpLine) {
  std::string usage = simOptionsUsage();
  // Each form is looked for with two spaces before it and one after. That finds it as an entry of
  // its own: "ber=RATE" inside a longer name such as "pcber=RATE" would not do.
  for (const char* form : {"fw=N", "nocarrier", "ackfrom=N", "ber=RATE", "clock=virtual|real",
                           "refuse=PREFIX|upload", "id=MMDDDD", "patternnone=BPS", "cts=low",
                           "uploadfail=K", "silentfrom=CMD", "carrierlost=N"})
    EXPECT_NE(usage.find("  " + std::string(form) + " "), std::string::npos) << form;
}

// The chip named by the options is checked when the programmer is built.
TEST(SimOptions, RefusesAnUnknownChipOrAnUnreadableImage) {
  platform::VirtualClock clock;
  std::string error;
  // The string itself parses well. It fails at the lookup, when testChips returns nullopt for the
  // name.
  EXPECT_FALSE(SimulatedProgrammer::create(clock, "chip=NOPE27C1", testChips, error));
  EXPECT_EQ(error, "unknown chip \"NOPE27C1\" in simulator option \"chip=NOPE27C1\"");
  EXPECT_FALSE(SimulatedProgrammer::create(clock, "in=/nonexistent/chip.bin", testChips, error));
  // Only the path is required here, as the rest of the message is left open.
  EXPECT_NE(error.find("/nonexistent/chip.bin"), std::string::npos) << error;
  // A parser error comes through create() with its text unchanged.
  EXPECT_FALSE(SimulatedProgrammer::create(clock, "fw=x", testChips, error));
  EXPECT_EQ(error, "bad value in simulator option \"fw=x\"");
}

// Gives a test an input and an output path of its own and removes both files afterwards.
struct ChipFiles : ::testing::Test {
  // Tests run in parallel processes: each has files of its own.
  std::string stem = ::testing::TempDir() + "kt7-sim-" +
                     ::testing::UnitTest::GetInstance()->current_test_info()->name() + "-" +
                     std::to_string(getpid());
  // Both paths are built from stem, which therefore has to be declared before them.
  std::string in = stem + "-in.bin";
  std::string out = stem + "-out.bin";
  void TearDown() override {
    // A test may not have made both files, so the result of the removal is ignored.
    std::remove(in.c_str());
    std::remove(out.c_str());
  }
  void writeIn(std::size_t size) {
    std::ofstream f(in, std::ios::binary);
    // The value is i * 7 modulo 256, so byte 999 is 6993 mod 256 = 81.
    for (std::size_t i = 0; i < size; ++i) f.put(static_cast<char>(i * 7));
  }
  // Gives an empty string when the file is missing, so an empty result also means that nothing has
  // been saved yet.
  std::string readOut() {
    std::ifstream f(out, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(f), {});
  }
};

// in= fills the chip from address 0, the rest stays erased; out= gets the whole chip when the
// programmer goes away.
TEST_F(ChipFiles, LoadsAndSavesTheChip) {
  writeIn(1000);
  {
    // The clock is declared before the programmer that uses it, so it is destroyed after it. The
    // end of this block is what saves the chip, and readOut() has to come later.
    platform::VirtualClock clock;
    std::string error;
    auto sim = SimulatedProgrammer::create(clock, "in=" + in + ",out=" + out, testChips, error);
    ASSERT_TRUE(sim) << error;
    EXPECT_EQ(sim->chip().read(999), static_cast<std::uint8_t>(999 * 7));
    EXPECT_EQ(sim->chip().read(1000), 0xFF);
    // Changes the first byte after the image, so the saved file must come from the chip and not
    // from the input.
    sim->chip().write(1000, 0x42);
  }
  std::string saved = readOut();
  // The whole 32 KiB are saved, not just the 1000 bytes loaded. The test stops here on a wrong
  // size, as the lines below index into the string.
  ASSERT_EQ(saved.size(), 32u * 1024);
  // Compared as unsigned, because a byte such as 0xFF is negative in a signed char.
  EXPECT_EQ(static_cast<std::uint8_t>(saved[999]), static_cast<std::uint8_t>(999 * 7));
  EXPECT_EQ(saved[1000], 0x42);
  EXPECT_EQ(static_cast<std::uint8_t>(saved[1001]), 0xFF);
}

// The program's top opens "sim:OPTIONS" as a line that owns its programmer: the chip is saved
// when the program lets go of the line.
TEST_F(ChipFiles, SimulatedLineOwnsItsProgrammer) {
  platform::VirtualClock clock;
  std::string error;
  auto line = openSimulatedLine(clock, "chip=AM29F002BT,out=" + out, testChips, error);
  ASSERT_TRUE(line) << error;
  line->open(12);
  // This test holds a bare line without a PcSide, so it paces the bytes itself. The set-up's
  // second character is 5, which makes the chip 2^5 = 32 KiB although the part named has 256 KiB.
  for (char c : std::string("T25QM03B403B4nb19J000\r")) {
    while (!line->transmitHoldingEmpty()) clock.poll(true);
    line->transmit(static_cast<std::uint8_t>(c));
  }
  // The loop ends with the last characters still in the UART. This gives them time to arrive and
  // the set-up time to take effect.
  clock.advance(100 * kMs);
  EXPECT_TRUE(line->carrierDetect());
  // Nothing is saved as long as the line is held.
  EXPECT_TRUE(readOut().empty());
  // Destroys the line and with it the programmer, which writes the file.
  line.reset();
  EXPECT_EQ(readOut(), std::string(32 * 1024, '\xFF'));  // the set-up's size, not the part's
  EXPECT_FALSE(openSimulatedLine(clock, "chip=NOPE", testChips, error));
  EXPECT_EQ(error, "unknown chip \"NOPE\" in simulator option \"chip=NOPE\"");
}

TEST_F(ChipFiles, RefusesAnImageLargerThanTheChip) {
  // One byte more than the default part holds.
  writeIn(32 * 1024 + 1);
  platform::VirtualClock clock;
  std::string error;
  EXPECT_FALSE(SimulatedProgrammer::create(clock, "in=" + in, testChips, error));
  EXPECT_NE(error.find("larger than HN27C256HG"), std::string::npos) << error;
  // The same file fits a part of 256 KiB, so the limit is the chip's size and not a fixed number.
  EXPECT_TRUE(SimulatedProgrammer::create(clock, "chip=AM29F002BT,in=" + in, testChips, error))
      << error;
}

}  // namespace
}  // namespace kt7::sim
