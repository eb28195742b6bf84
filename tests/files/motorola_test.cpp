#include "files/motorola.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "files/record_file_rig.h"

namespace kt7::test {
namespace {

const std::string kEnd = "S9030000FC\r\n";

const Bytes kAbc = bytesOf("ABC");
const Bytes kBlank = {0xFF};
const Bytes kCount16 = {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15};

const ReadCase kReads[] = {
    {"S1, S2 and S3 records at their addresses plus the offset",
     "S106002041424313\r\nS206012345444507\r\nS30600ABCDEF464C\r\n" + kEnd,
     0x10,
     0,
     {{0x30, kAbc}, {0x12355, bytesOf("DE")}, {0xABCDFF, bytesOf("F")}},
     false,
     0x30,
     0xABCDFF},
    {"the header and count records are passed over",
     "S00600004844521B\r\nS106002041424313\r\nS5030003F9\r\n" + kEnd,
     0,
     0,
     {{0x20, kAbc}, {0, kBlank}},
     false,
     0x20,
     0x22},
    {"S7 ends the load",
     "S106002041424313\r\nS70500000000FA\r\nS106000041424333\r\n",
     0,
     0,
     {{0x20, kAbc}, {0, kBlank}},
     false,
     0x20,
     0x22},
    {"S8 ends the load",
     "S106002041424313\r\nS804000000FB\r\nS106000041424333\r\n",
     0,
     0,
     {{0x20, kAbc}, {0, kBlank}},
     false,
     0x20,
     0x22},
    {"comment lines and blank lines are passed over",
     ";S106000041424333\r\n\r\n$ S106000041424333\n  \r\nS106002041424313\r\n" + kEnd,
     0,
     0,
     {{0x20, kAbc}, {0, kBlank}},
     false,
     0x20,
     0x22},
    {"lower-case digits",
     "S105abcddeadf7\r\n" + kEnd,
     0,
     0,
     {{0xABCD, {0xDE, 0xAD}}},
     false,
     0xABCD,
     0xABCE},
    {"a lower-case mark starts no record",
     "s105abcddeadf7\r\n" + kEnd,
     0,
     0,
     {{0xABCD, kBlank}},
     false,
     0,
     0},
    {"lines ended by line feeds alone",
     "S106002041424313\nS9030000FC\n",
     0,
     0,
     {{0x20, kAbc}},
     false,
     0x20,
     0x22},
    {"a file without a termination record keeps its data",
     "S106002041424313\r\n",
     0,
     -1,
     {{0x20, kAbc}},
     false,
     0x20,
     0x22},
    {"an empty file", "", 0, -1, {}, false, 0, 0},
    {"a bad checksum", "S106002041424312\r\n" + kEnd, 0, -2, {{0x20, kBlank}}, false, 0, 0},
    // All eight bits of the sum count.
    {"a checksum off by 0x80", "S106002041424393\r\n" + kEnd, 0, -2, {{0x20, kBlank}}, false, 0, 0},
    {"an S4 record is bad, the data before it stays",
     "S106002041424313\r\nS404000001FA\r\n" + kEnd,
     0,
     -2,
     {{0x20, kAbc}},
     false,
     0x20,
     0x22},
    {"an S6 record is bad", "S60500000001F9\r\n" + kEnd, 0, -2, {}, false, 0, 0},
    {"a count too small for the address is bad", "S1020000FD\r\n" + kEnd, 0, -2, {}, false, 0, 0},
    {"a record whose last byte is the buffer's last is stored",
     "S214FFFFF0000102030405060708090A0B0C0D0E0F85\r\n" + kEnd,
     0,
     0,
     {{0xFFFFF0, kCount16}},
     false,
     0xFFFFF0,
     0xFFFFFF},
    {"a record one byte past the buffer is skipped, later ones load",
     "S215FFFFF0000102030405060708090A0B0C0D0E0F1074\r\nS106002041424313\r\n" + kEnd,
     0,
     0,
     {{0xFFFFF0, kBlank}, {0x20, kAbc}},
     true,
     0x20,
     0x22},
    {"an S3 address beyond the buffer is skipped",
     "S30600ABCDEF464C\r\n" + kEnd,
     0x543211,
     0,
     {},
     true,
     0,
     0},
    {"a negative offset skips what falls below 0",
     "S10600804C4F5787\r\nS1050200484967\r\n" + kEnd,
     -0x100,
     0,
     {{0x100, bytesOf("HI")}, {0, kBlank}},
     true,
     0x100,
     0x101},
};

TEST(LoadMotorola, ReadsRecordsIntoTheBuffer) {
  expectReads(loadMotorola, kReads);
}

// A character that is no hexadecimal digit makes its record bad wherever it stands; each record
// here would pass its checksum with every character counted by the bare digit rule.
TEST(LoadMotorola, CharactersThatAreNoDigitsMakeTheRecordBad) {
  struct Case {
    const char* name;
    const char* record;
  };
  const Case kCases[] = {
      {"in the data", "S10600204142G353"},
      {"in the count", "S1/M002041424313"},
      {"in the address", "S106001G41424313"},
      {"in the checksum", "S10600204142430J"},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    RecordFileRig rig;
    const std::string text = "S104004011AA\r\n" + std::string(c.record) + "\r\n" + kEnd;
    EXPECT_EQ(rig.load(loadMotorola, text, RecordRules{}), -2);
    EXPECT_TRUE(rig.badRecordShown);
    EXPECT_EQ(rig.report.bad, BadRecord::kNotHex);
    EXPECT_EQ(rig.report.line, 2);
    EXPECT_EQ(rig.contents(0x20, 3), Bytes(3, 0xFF));
    EXPECT_EQ(rig.contents(0x40, 1), Bytes{0x11});  // the record before it stays
  }
}

// The 24-bit count record S6 that today's tools write for more than 65,535 records, and the end
// of a file that has no termination record, under the system's rules and the lenient ones.
TEST(LoadMotorola, CountRecordsAndAMissingTerminationWhenLenient) {
  using End = RecordReport::End;
  struct Case {
    const char* name;
    std::string text;
    int strict, lenient;
    End strictEnd;
  };
  const Case kCases[] = {
      {"S6 before the termination record", "S106002041424313\r\nS60401117079\r\n" + kEnd, -2, 0,
       End::kBadRecord},
      {"S5 as the last record", "S00600004844521B\r\nS106002041424313\r\nS5030001FB\r\n", -1, 0,
       End::kTextEnded},
      {"S6 as the last record", "S106002041424313\r\nS60401117079\r\n", -2, 0, End::kBadRecord},
      {"a record cut off", "S106002041424313\r\nS1060030414243", -1, -1, End::kInsideRecord},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    RecordFileRig strict, lenient;
    EXPECT_EQ(strict.load(loadMotorola, c.text, RecordRules{}), c.strict);
    EXPECT_EQ(strict.report.end, c.strictEnd);
    EXPECT_EQ(strict.badRecordShown, c.strict == -2);
    if (c.strict == -2) {
      EXPECT_EQ(strict.report.bad, BadRecord::kStartOrCount);
      EXPECT_EQ(strict.report.type, '6');
      EXPECT_EQ(strict.report.line, 2);
    }
    EXPECT_EQ(lenient.load(loadMotorola, c.text, RecordRules{.lenient = true}), c.lenient);
    EXPECT_FALSE(lenient.badRecordShown);
    EXPECT_EQ(lenient.contents(0x20, 3), kAbc);
    EXPECT_EQ(lenient.kt.store.LoadStart, 0x20);
    EXPECT_EQ(lenient.kt.store.LoadEnd, 0x22);
  }
  // Other unknown types stay bad.
  RecordFileRig other;
  EXPECT_EQ(other.load(loadMotorola, "S404000001FA\r\n" + kEnd, RecordRules{.lenient = true}), -2);
  EXPECT_EQ(other.report.bad, BadRecord::kType);
  EXPECT_EQ(other.report.type, '4');
}

const std::string kFs(64, 'F');

const WriteCase kWrites[] = {
    {"40 bytes below 64 KiB", 0x1000, 0x1027,
     crlfLines({"S1231000" + kFs + "EC", "S10B1020FFFFFFFFFFFFFFFFCC", "S9031000EC"})},
    {"a range from 0", 0, 0, crlfLines({"S1040000FFFC", "S9030000FC"})},
    {"a range from 0x12345", 0x12345, 0x12347, crlfLines({"S207012345FFFFFF92", "S80401234592"})},
    {"a range across a 64 KiB boundary", 0xFFF0, 0x1000F,
     crlfLines({"S113FFF0FFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFF0D",
                "S214010000FFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFA", "S903FFF00D"})},
};

TEST(SaveMotorola, WritesTheRecords) {
  expectWrites(saveMotorola, kWrites);
}

}  // namespace
}  // namespace kt7::test
