// The simulated programmer's blank check, erase and sector protection, driven from the PC's end
// of the wire as the program drives them.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "catalogue/parameter_code.h"
#include "pc_side.h"
#include "sim/firmware.h"
#include "sim/firmware_erase.h"
#include "sim/options.h"

namespace kt7::sim {
namespace {

// Set-up codes of the kinds of device these commands meet.
constexpr const char* kEprom = "25QM03B403B4nb19J000";     // 32 KiB, not erasable
constexpr const char* kE9 = "E9JJ000b01000w19J000";        // 512 KiB word flash, "0b": 43 sectors
constexpr const char* kE8 = "E8JJ000701000w19J000";        // 256 KiB word flash, 7 sectors
constexpr const char* kBA = "BAJJJ0100100eb19J00F";        // 1 MiB, 16 sectors of 64 KiB
constexpr const char* kB8 = "B8JJ000000800b19J00F&";       // 256 KiB, "00": one sector
constexpr const char* kFlagged = "17PJ005b00000b19J00@0";  // 128 KiB, "@": erasable, 123 sectors

struct Pc : PcSide {
  explicit Pc(std::string_view options, const char* code) : PcSide(options) {
    if (code != nullptr) {
      EXPECT_EQ(exchange(std::string("T") + code), std::string("T") + code);
    }
  }
  Chip& chip() { return sim->chip(); }
  void fill(std::uint8_t value) {
    for (std::uint32_t a = 0; a < chip().size(); ++a) chip().write(a, value);
  }
  // The letters and the final line of an erase or protection: everything up to the carriage
  // return (or all that came within `ns` when none came).
  std::string operation(std::string_view command, std::int64_t ns = 60'000 * kMs) {
    sendLine(command);
    std::string got;
    std::int64_t end = clock.now() + ns;
    while (clock.now() < end && got.find('\r') == std::string::npos) takeInto(got);
    return got;
  }
  // How many bytes from `first` to `last` hold `value`.
  std::uint32_t holding(std::uint32_t first, std::uint32_t last, std::uint8_t value) {
    std::uint32_t n = 0;
    for (std::uint32_t a = first; a <= last; ++a) n += chip().read(a) == value;
    return n;
  }
};

std::string events(int n, const std::string& final) {
  return std::string(static_cast<std::size_t>(n), 'e') + final;
}

TEST(SectorCount, IsReadFromTheSetUpCodeAsTheProgramReadsIt) {
  struct Case {
    const char* code;
    std::uint32_t count;
  };
  const Case cases[] = {{kE9, 43}, {kFlagged, 123}, {kBA, 16}, {kE8, 7}, {kB8, 1}, {kEprom, 180}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.code);
    EXPECT_EQ(sectorCountOfCode(c.code), c.count);
  }
}

TEST(SectorCount, DividesTheDeviceIntoEqualSectorsWithoutGaps) {
  for (Sectors s : {Sectors{512 * 1024, 43}, Sectors{1024 * 1024, 16}, Sectors{128 * 1024, 123}}) {
    SCOPED_TRACE(s.count);
    EXPECT_EQ(s.first(0), 0u);
    EXPECT_EQ(s.last(s.count - 1), s.size - 1);
    for (std::uint32_t k = 0; k < s.count; ++k) {
      EXPECT_EQ(s.of(s.first(k)), k);
      EXPECT_EQ(s.of(s.last(k)), k);
      EXPECT_LE(s.last(k) - s.first(k) + 1 - s.size / s.count, 1u);
    }
  }
}

// The verify voltages in force: the set-up code's letters until an accepted "P".
TEST(VerifyVoltages, FollowTheSetUpAndTheAcceptedLines) {
  Pc pc("refuse=PHL", kE9);
  EXPECT_EQ(pc.sim->firmware().verifyLetters(), "J00");
  pc.exchange("PIJK");
  EXPECT_EQ(pc.sim->firmware().verifyLetters(), "IJK");
  pc.exchange("PHL0");  // refused
  EXPECT_EQ(pc.sim->firmware().verifyLetters(), "IJK");
  pc.exchange("PAJK");  // not a voltage
  EXPECT_EQ(pc.sim->firmware().verifyLetters(), "IJK");
  pc.exchange(std::string("T") + kBA);
  EXPECT_EQ(pc.sim->firmware().verifyLetters(), "J00");
}

TEST(BlankCheck, EchoesThenGivesItsVerdictAfterTheGoAhead) {
  struct Case {
    const char* name;
    std::uint32_t dirty;  // address of the one byte that is not erased; 0 for none
    const char* command;
    std::string verdict;
    const char* options = "";
  };
  const Case cases[] = {
      {"blank chip", 0, "B000000007FFF", "T"},
      {"one byte written", 0x1234, "B000000007FFF", "N001234 00"},
      {"the byte outside the range", 0x1234, "B000000001233", "T"},
      {"the byte at the end of the range", 0x1234, "B000000001234", "N001234 00"},
      {"blank, said with G", 0, "B000000007FFF", "G", "blankfinal=G"},
      {"not blank, whatever a blank one gets", 0x1234, "B000000007FFF", "N001234 00",
       "blankfinal=G"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Pc pc(c.options, kEprom);
    if (c.dirty != 0) pc.chip().write(c.dirty, 0x00);
    EXPECT_EQ(pc.exchange(c.command), c.command);
    EXPECT_EQ(pc.exchange("Y"), c.verdict);
  }
}

TEST(BlankCheck, RefusesWhatItCannotCheck) {
  struct Case {
    const char* name;
    const char* options;
    const char* command;
    std::string reply;
  };
  const Case cases[] = {
      {"end beyond the chip", "", "B000000008000", "?"},
      {"start after end", "", "B000100000000", "?"},
      {"address in lower case", "", "B00000000ffff", "?"},
      {"too short", "", "B0000000FFF", "?"},
      {"a suffix", "", "B000000007FFFs", "?"},
      {"refused by the options", "refuse=B", "B000000007FFF", "B000000007FFG"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Pc pc(c.options, kEprom);
    EXPECT_EQ(pc.exchange(c.command), c.reply);
    EXPECT_EQ(pc.exchange("Y"), "?");  // no check waits for a go-ahead
  }
}

// "Y" is the go-ahead only as the very next line.
TEST(BlankCheck, TheGoAheadMustFollowTheEcho) {
  Pc pc("", kEprom);
  pc.exchange("B000000007FFF");
  EXPECT_EQ(pc.exchange("\x05"), "\x06");
  EXPECT_EQ(pc.exchange("Y"), "?");
}

TEST(BlankCheck, ACutVerdictStopsAfterItsLetter) {
  Pc pc("cutend=blank", kEprom);
  pc.chip().write(0x10, 0x55);
  pc.exchange("B000000007FFF");
  pc.sendLine("Y");
  EXPECT_EQ(pc.collect(500 * kMs), "N");
}

// Each operation takes the time the options give it, in the programmer's own time.
TEST(ChipOperations, TakeTheirTimeOnTheDevice) {
  struct Case {
    const char* name;
    const char* options;
    const char* code;
    bool blankCheck;     // "B000000007FFF" first, then the command is its go-ahead
    std::int32_t dirty;  // a byte written there first; -1 for none
    const char* command;
    std::int64_t takes;  // from the command line's arrival to the final letter, about
  };
  const Case cases[] = {
      {"blank check, 32 KiB at 1 us a byte", "blanktime=1000", kEprom, true, -1, "Y", 32'768'000},
      {"blank check stops at byte 99", "blanktime=1000000", kEprom, true, 99, "Y", 100 * kMs},
      {"erase, two sectors of 200 ms", "erasetime=200", kBA, false, -1, "E01000002FFFFs",
       400 * kMs},
      {"whole-chip erase, 20 steps of 10 ms", "erasetime=10", kBA, false, -1, "E0000000FFFFFc",
       200 * kMs},
      {"protection, 7 sectors of 30 ms", "protecttime=30", kE8, false, -1, "&00000003FFFF",
       210 * kMs},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Pc pc(c.options, c.code);
    if (c.dirty >= 0) pc.chip().write(static_cast<std::uint32_t>(c.dirty), 0);
    if (c.blankCheck) pc.exchange("B000000007FFF");
    pc.sendLine(c.command);
    pc.drainTransmitter();
    const std::int64_t sent = pc.clock.now();
    std::string got;
    while (got.find_first_of("TGNF") == std::string::npos && pc.clock.now() < sent + 60'000 * kMs)
      pc.takeInto(got);
    const std::int64_t took = pc.clock.now() - sent;
    EXPECT_GE(took, c.takes);
    EXPECT_LT(took, c.takes + 5 * kMs);
  }
}

// The suffix chooses what is erased: "c" the whole chip in a fixed number of steps, "s" every
// sector the range touches, none the range as sent; one "e" per sector erased.
TEST(Erase, ErasesWhatItsSuffixSays) {
  struct Case {
    const char* name;
    const char* code;
    const char* command;
    int events;
    std::uint32_t first, last;  // what is erased
  };
  const Case cases[] = {
      {"whole chip", kE9, "E00000007FFFFc", kWholeChipEraseSteps, 0, 0x7FFFF},
      {"whole chip whatever the range", kBA, "E000000000010c", kWholeChipEraseSteps, 0, 0xFFFFF},
      {"one sector of 43", kE9, "E001000002000s", 1, 0, 12192},
      {"sectors 1 to 2 of 16", kBA, "E01000002FFFFs", 2, 0x10000, 0x2FFFF},
      {"a range across two sectors", kBA, "E01FFF0020010s", 2, 0x10000, 0x2FFFF},
      {"range as sent", kE9, "E00100000100F", 1, 0x1000, 0x100F},
      {"range as sent across sectors", kBA, "E00FFFE010001", 2, 0xFFFE, 0x10001},
      {"whole device of one sector", kB8, "E00000003FFFF", 1, 0, 0x3FFFF},
      {"a flagged device", kFlagged, "E00000001FFFF", 123, 0, 0x1FFFF},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Pc pc("", c.code);
    pc.fill(0x00);
    EXPECT_EQ(pc.operation(c.command), events(c.events, "G\r"));
    const std::uint32_t size = pc.chip().size();
    EXPECT_EQ(pc.holding(c.first, c.last, 0xFF), c.last - c.first + 1);
    EXPECT_EQ(pc.holding(0, size - 1, 0xFF), c.last - c.first + 1);  // nothing else
  }
}

TEST(Erase, FailsWhereTheDeviceCannotErase) {
  struct Case {
    const char* name;
    const char* options;
    const char* code;
    const char* command;
    std::string answer;
    std::uint32_t erased = 0;  // bytes erased all the same
  };
  const Case cases[] = {
      {"a device that does not erase", "", kEprom, "E000000007FFF", "NDevice can not be erased\r"},
      {"before any set-up", "", nullptr, "E000000007FFF", "NDevice can not be erased\r"},
      {"beyond the chip", "", kBA, "E000000100000s", "NAddress out of range\r"},
      {"a chip that does not erase", "noerase", kBA, "E01000002FFFFs", "eeF010000 FF 00\r"},
      {"a stray byte for the second event", "straye=2", kBA, "E00000002FFFFs", "e?eG\r", 0x30000},
      {"a malformed line", "", kBA, "E0000000FFFF", "?\r"},
      {"an unknown suffix", "", kBA, "E0000000FFFFFx", "?\r"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Pc pc(c.options, c.code);
    pc.fill(0x00);
    EXPECT_EQ(pc.operation(c.command), c.answer);
    EXPECT_EQ(pc.holding(0, pc.chip().size() - 1, 0xFF), c.erased);
  }
}

// The programmer decides for itself which set-up erases, as the real one does; it must decide as
// the program's own rule offers the erase, for every type code with and without the "@" flag.
TEST(Erase, TheProgrammerErasesWhatTheProgramOffersToErase) {
  int erasable = 0;
  for (int type = 0; type <= 0xFF; ++type) {
    for (char flag : {'0', '@'}) {
      char code[] = "A5PJ000000000b19J000";
      std::snprintf(code, 3, "%02X", type);
      code[2] = 'P';
      code[19] = flag;
      SCOPED_TRACE(code);
      EXPECT_EQ(sim::erasableCode(code), isErasableCode(code));
      erasable += isErasableCode(code);
    }
  }
  // 0xA0 to 0xFF, and every type with the flag.
  EXPECT_EQ(erasable, 96 + 256);
}

TEST(Erase, ACutFinalLineStopsAfterItsLetter) {
  Pc pc("cutend=erase", kBA);
  pc.sendLine("E01000002FFFFs");
  EXPECT_EQ(pc.collect(2000 * kMs), "eeG");
}

std::string hex6(std::uint32_t a) {
  char text[8];
  std::snprintf(text, sizeof text, "%06X", static_cast<unsigned>(a));
  return text;
}

std::string range(char command, std::uint32_t first, std::uint32_t last, const char* suffix = "") {
  return std::string(1, command) + hex6(first) + hex6(last) + suffix;
}

// Protection works sector by sector, one "e" each, and stays on the chip: an erase that would
// reach a protected sector fails before it begins, the others go on.
TEST(Protection, ProtectedSectorsRefuseErasesUntilUnprotected) {
  Pc pc("", kE8);
  const Sectors s{256 * 1024, 7};
  pc.fill(0x00);
  EXPECT_EQ(pc.operation(range('%', s.first(1), s.first(1) + 1)), events(1, "G\r"));
  EXPECT_EQ(pc.operation(range('%', s.last(2), s.first(3))), events(2, "G\r"));
  for (std::uint32_t k = 0; k < 7; ++k) {
    SCOPED_TRACE(k);
    const bool on = k >= 1 && k <= 3;
    EXPECT_EQ(pc.chip().isProtected(s.first(k)), on);
    EXPECT_EQ(pc.chip().isProtected(s.last(k)), on);
  }

  EXPECT_EQ(pc.operation("E00000003FFFFc"), "F" + hex6(s.first(1)) + " Sector protected\r");
  EXPECT_EQ(pc.operation(range('E', s.last(3), s.first(4), "s")),
            "F" + hex6(s.first(3)) + " Sector protected\r");
  EXPECT_EQ(pc.operation(range('E', s.last(0), s.last(0))), events(1, "G\r"));
  EXPECT_EQ(pc.operation(range('E', s.first(5), s.first(5), "s")), events(1, "G\r"));
  EXPECT_EQ(pc.holding(0, s.last(4), 0xFF), 1u);  // the byte erased as sent in sector 0
  EXPECT_EQ(pc.holding(s.first(5), s.last(5), 0xFF), s.last(5) - s.first(5) + 1);

  // A new set-up does not lift protection; unprotecting the device does.
  pc.exchange(std::string("T") + kE8);
  EXPECT_TRUE(pc.chip().isProtected(s.first(2)));
  EXPECT_EQ(pc.operation("&00000003FFFF"), events(7, "G\r"));
  for (std::uint32_t a : {0u, s.first(2), s.last(3), 0x3FFFFu})
    EXPECT_FALSE(pc.chip().isProtected(a));
  EXPECT_EQ(pc.operation("E00000003FFFFc"), events(kWholeChipEraseSteps, "G\r"));
  EXPECT_EQ(pc.holding(0, 0x3FFFF, 0xFF), 0x40000u);
}

TEST(Protection, RefusalsAndFaults) {
  struct Case {
    const char* name;
    const char* options;
    const char* code;
    const char* command;
    std::string answer;
  };
  const Case cases[] = {
      {"refused with F", "protectfail=F", kE8, "%00000000FFFF", "F000000 Protection failed\r"},
      {"refused with N", "protectfail=N", kE8, "&00000003FFFF", "N000000 Protection failed\r"},
      {"a device without protection", "", kBA, "%00000000FFFF",
       "NNo sector protection on this device\r"},
      {"firmware before 38 does not know it", "fw=37", kE8, "%00000000FFFF", "?\r"},
      {"beyond the chip", "", kE8, "%000000040000", "NAddress out of range\r"},
      {"no suffix", "", kE8, "%00000000FFFFs", "?\r"},
      {"a stray byte for the first event", "straye=1", kE8, "&00000003FFFF", "?eeeeeeG\r"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Pc pc(c.options, c.code);
    EXPECT_EQ(pc.operation(c.command), c.answer);
    EXPECT_FALSE(pc.chip().isProtected(0));
  }
  Pc cut("cutend=protect", kE8);
  cut.sendLine("%00000000FFFF");
  EXPECT_EQ(cut.collect(500 * kMs), "eeG");
}

// The greeting before an erase or protection answered wrongly, by its count since power-up.
TEST(GreetingFaults, TheKthGreetingGetsNakOrNothing) {
  struct Case {
    const char* options;
    std::vector<std::optional<std::string>> replies;
  };
  const std::optional<std::string> ack = "\x06", nak = "\x15", none = std::nullopt;
  const Case cases[] = {
      {"enq=2:nak", {ack, nak, ack}},
      {"enq=1:none", {none, ack, ack}},
      {"enq=2:none,enq=3:nak", {ack, none, nak}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.options);
    Pc pc(c.options, nullptr);
    for (const auto& reply : c.replies) EXPECT_EQ(pc.exchange("\x05"), reply);
  }
}

TEST(EraseOptions, ParseAndRefuse) {
  SimOptions o;
  std::string error;
  ASSERT_TRUE(parseSimOptions(
      "blanktime=7,erasetime=300,protecttime=20,enq=3:nak,enq=5:none,straye=4,cutend=blank,"
      "cutend=protect,noerase,protectfail=N",
      o, error))
      << error;
  EXPECT_EQ(o.blankNsPerByte, 7);
  EXPECT_EQ(o.eraseStepMs, 300);
  EXPECT_EQ(o.protectStepMs, 20);
  ASSERT_EQ(o.greetingFaults.size(), 2u);
  EXPECT_EQ(o.greetingFaults[0].greeting, 3);
  EXPECT_TRUE(o.greetingFaults[0].nak);
  EXPECT_EQ(o.greetingFaults[1].greeting, 5);
  EXPECT_FALSE(o.greetingFaults[1].nak);
  EXPECT_EQ(o.strayEvent, 4);
  EXPECT_TRUE(o.cutBlank && o.cutProtect && o.noErase);
  EXPECT_FALSE(o.cutErase);
  EXPECT_EQ(o.protectFail, 'N');
  for (const char* bad : {"blanktime=-1", "erasetime=x", "enq=3", "enq=0:nak", "enq=2:ack",
                          "straye=0", "cutend=write", "protectfail=G", "noerase=1"}) {
    SCOPED_TRACE(bad);
    SimOptions other;
    EXPECT_FALSE(parseSimOptions(bad, other, error));
    EXPECT_EQ(error, std::string("bad value in simulator option \"") + bad + "\"");
  }
}

}  // namespace
}  // namespace kt7::sim
