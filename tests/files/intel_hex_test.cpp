#include "files/intel_hex.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "files/record_file_rig.h"

namespace kt7::test {
namespace {

const std::string kEnd = ":00000001FF\r\n";
const std::string kFs(64, 'F');

const Bytes kAbc = bytesOf("ABC");
const Bytes kBlank = {0xFF};
const Bytes kCount16 = {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15};

const ReadCase kReads[] = {
    {"a data record lands at its address plus the offset",
     ":0300000041424337\r\n" + kEnd,
     0x100,
     0,
     {{0x100, kAbc}, {0, kBlank}},
     false,
     0x100,
     0x102},
    {"a segment record places the records after it",
     ":020000021000EC\r\n:0300000041424337\r\n" + kEnd,
     0,
     0,
     {{0x10000, kAbc}, {0, kBlank}},
     false,
     0x10000,
     0x10002},
    {"types 85 and 81 count as 02 and 00",
     ":02000085200059\r\n:030010814445469D\r\n" + kEnd,
     0,
     0,
     {{0x20010, bytesOf("DEF")}},
     false,
     0x20010,
     0x20012},
    {"a linear address record after a segment record sets the base",
     ":020000021000EC\r\n:020000040020DA\r\n:0200100047485F\r\n" + kEnd,
     0,
     0,
     {{0x200010, bytesOf("GH")}, {0x10010, kBlank}},
     false,
     0x200010,
     0x200011},
    {"a segment record after a linear one sets the base",
     ":020000040020DA\r\n:020000021000EC\r\n:0200100047485F\r\n" + kEnd,
     0,
     0,
     {{0x10010, bytesOf("GH")}, {0x200010, kBlank}},
     false,
     0x10010,
     0x10011},
    {"a start segment record is passed over",
     ":0400000300001234B3\r\n:0300000041424337\r\n" + kEnd,
     0,
     0,
     {{0, kAbc}},
     false,
     0,
     2},
    {"comment lines and blank lines are passed over",
     ";:030010004445461E\r\n\r\n$ :030010004445461E\n\r\n   :0300000041424337\r\n" + kEnd,
     0,
     0,
     {{0, kAbc}, {0x10, kBlank}},
     false,
     0,
     2},
    {"lower-case digits",
     ":02abcd00deadfb\r\n" + kEnd,
     0,
     0,
     {{0xABCD, {0xDE, 0xAD}}},
     false,
     0xABCD,
     0xABCE},
    // Read by the bare digit rule, "0G" would be 0x10 and "1/" 0x0F, and the checksum right.
    {"characters that are no digits make the record bad",
     ":020000000G1/DF\r\n" + kEnd,
     0,
     -2,
     {{0, kBlank}},
     false,
     0,
     0},
    {"lines ended by line feeds alone",
     ":0300000041424337\n:00000001FF\n",
     0,
     0,
     {{0, kAbc}},
     false,
     0,
     2},
    {"a file without an end record keeps its data",
     ":0300000041424337\r\n",
     0,
     -1,
     {{0, kAbc}},
     false,
     0,
     2},
    {"a record cut off by the end of the file",
     ":0300000041424337\r\n:03001000444546",
     0,
     -1,
     {{0, kAbc}, {0x10, kBlank}},
     false,
     0,
     2},
    {"an empty file", "", 0, -1, {}, false, 0, 0},
    {"a bad checksum", ":0300000041424336\r\n" + kEnd, 0, -2, {{0, kBlank}}, false, 0, 0},
    // All eight bits of the sum count.
    {"a checksum off by 0x80", ":03000000414243B7\r\n" + kEnd, 0, -2, {{0, kBlank}}, false, 0, 0},
    {"type 05 is a bad record, the data before it stays",
     ":0300000041424337\r\n:0400000500000000F7\r\n" + kEnd,
     0,
     -2,
     {{0, kAbc}},
     false,
     0,
     2},
    {"a record mark 99 characters on",
     std::string(99, 'x') + ":0300000041424337\r\n" + kEnd,
     0,
     0,
     {{0, kAbc}},
     false,
     0,
     2},
    {"a record mark 100 characters on",
     std::string(100, 'x') + ":0300000041424337\r\n" + kEnd,
     0,
     -2,
     {{0, kBlank}},
     false,
     0,
     0},
    {"a comment's line feed 99 characters on",
     ";" + std::string(98, 'x') + "\n:0300000041424337\r\n" + kEnd,
     0,
     0,
     {{0, kAbc}},
     false,
     0,
     2},
    {"a comment's line feed 100 characters on",
     ";" + std::string(99, 'x') + "\n:0300000041424337\r\n" + kEnd,
     0,
     -2,
     {{0, kBlank}},
     false,
     0,
     0},
    {"a record whose last byte is the buffer's last is stored",
     ":0200000400FFFB\r\n:10FFF000000102030405060708090A0B0C0D0E0F89\r\n" + kEnd,
     0,
     0,
     {{0xFFFFF0, kCount16}},
     false,
     0xFFFFF0,
     0xFFFFFF},
    {"a record one byte past the buffer is skipped, later ones load",
     ":0200000400FFFB\r\n:11FFF000000102030405060708090A0B0C0D0E0F1078\r\n"
     ":0300000041424337\r\n" +
         kEnd,
     0,
     0,
     {{0xFFFFF0, kBlank}, {0xFF0000, kAbc}},
     true,
     0xFF0000,
     0xFF0002},
    {"a record past the buffer through the offset",
     ":0200000400FFFB\r\n:10FFF000000102030405060708090A0B0C0D0E0F89\r\n" + kEnd,
     1,
     0,
     {{0xFFFFF1, kBlank}},
     true,
     0,
     0},
    {"a negative offset skips what falls below 0",
     ":030080004C4F578B\r\n:0202000048496B\r\n" + kEnd,
     -0x100,
     0,
     {{0x100, bytesOf("HI")}, {0, kBlank}},
     true,
     0x100,
     0x101},
};

TEST(LoadIntelHex, ReadsRecordsIntoTheBuffer) {
  expectReads(loadIntelHex, kReads);
}

// A character that is no hexadecimal digit makes its record bad wherever it stands. Each record
// here has a checksum that comes right when every character counts by the bare rule c - 0x30
// (- 0x37 from "A", - 0x57 from "a"): taken so, it would load bytes the file does not hold.
TEST(LoadIntelHex, CharactersThatAreNoDigitsMakeTheRecordBad) {
  struct Case {
    const char* name;
    const char* record;
  };
  const Case kCases[] = {
      {"in the data", ":10000000000102G30405060708090A0B0C0D0E0F78"},
      {"in the count", ":0G000000000102030405060708090A0B0C0D0E0F78"},
      {"in the address", ":1000G000000102030405060708090A0B0C0D0E0F78"},
      {"in the checksum", ":030000004142432N"},
      {"a lower-case letter past f", ":10000000000102g30405060708090A0B0C0D0E0F78"},
      {"a character below 0", ":020000000G1/DF"},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    RecordFileRig rig;
    const std::string text = ":0100200011CE\r\n" + std::string(c.record) + "\r\n" + kEnd;
    EXPECT_EQ(rig.load(loadIntelHex, text, RecordRules{}), -2);
    EXPECT_TRUE(rig.badRecordShown);
    EXPECT_EQ(rig.report.bad, BadRecord::kNotHex);
    EXPECT_EQ(rig.report.line, 2);
    EXPECT_EQ(rig.contents(0, 16), Bytes(16, 0xFF));
    EXPECT_EQ(rig.contents(0x20, 1), Bytes{0x11});  // the record before it stays
  }
}

// The start linear address record (05) that linkers write into every image above 1 MiB, under
// the system's rules and under the lenient ones.
TEST(LoadIntelHex, AStartLinearAddressRecordIsSkippedOnlyWhenLenient) {
  const std::string text =
      ":020000040800F2\r\n:0300100041424327\r\n"
      ":0400000508001000DF\r\n:0100200011CE\r\n" +
      kEnd;
  RecordFileRig strict;
  EXPECT_EQ(strict.load(loadIntelHex, text, RecordRules{}, -0x08000000), -2);
  EXPECT_TRUE(strict.badRecordShown);
  EXPECT_EQ(strict.report.end, RecordReport::End::kBadRecord);
  EXPECT_EQ(strict.report.bad, BadRecord::kStartOrCount);
  EXPECT_EQ(strict.report.type, 0x05);
  EXPECT_EQ(strict.report.line, 3);
  EXPECT_EQ(strict.contents(0x10, 3), kAbc);
  EXPECT_EQ(strict.contents(0x20, 1), kBlank);
  EXPECT_EQ(strict.report.messageLines, 1);

  RecordFileRig lenient;
  EXPECT_EQ(lenient.load(loadIntelHex, text, RecordRules{.lenient = true}, -0x08000000), 0);
  EXPECT_FALSE(lenient.badRecordShown);
  EXPECT_EQ(lenient.report.end, RecordReport::End::kEndRecord);
  EXPECT_EQ(lenient.report.messageLines, 0);
  EXPECT_EQ(lenient.contents(0x10, 0x11), (Bytes{'A', 'B', 'C', 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF,
                                                 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0x11}));
  EXPECT_EQ(lenient.kt.store.LoadStart, 0x10);
  EXPECT_EQ(lenient.kt.store.LoadEnd, 0x20);
  // Other unknown types stay bad under the lenient rules.
  RecordFileRig other;
  EXPECT_EQ(
      other.load(loadIntelHex, ":0400000600001000E6\r\n" + kEnd, RecordRules{.lenient = true}), -2);
  EXPECT_EQ(other.report.bad, BadRecord::kType);
}

// How a text that ends without its end record comes out, under either rules: after whole records
// the lenient rules take it as whole; a record cut off, or no record at all, stays a failure.
TEST(LoadIntelHex, ATextThatEndsWithoutItsEndRecord) {
  using End = RecordReport::End;
  struct Case {
    const char* name;
    std::string text;
    int strict, lenient;
    End end;
    int line;  // of the record cut off
  };
  const Case kCases[] = {
      {"after whole records", ":0300000041424337\r\n:0100200011CE\r\n", -1, 0, End::kTextEnded, 0},
      {"after whole records and blanks", ":0300000041424337\r\n\r\n  \r\n", -1, 0, End::kTextEnded,
       0},
      {"inside a record", ":0300000041424337\r\n\r\n:03001000444546", -1, -1, End::kInsideRecord,
       3},
      {"before any record", "; nothing here\r\n", -1, -1, End::kTextEnded, 0},
      {"an empty file", "", -1, -1, End::kTextEnded, 0},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    RecordFileRig strict, lenient;
    EXPECT_EQ(strict.load(loadIntelHex, c.text, RecordRules{}), c.strict);
    EXPECT_EQ(lenient.load(loadIntelHex, c.text, RecordRules{.lenient = true}), c.lenient);
    for (RecordFileRig* rig : {&strict, &lenient}) {
      EXPECT_EQ(rig->report.end, c.end);
      if (c.line != 0) {
        EXPECT_EQ(rig->report.line, c.line);
      }
      EXPECT_EQ(rig->report.messageLines, 0);  // nothing on the screen
    }
    if (c.lenient == 0) {
      EXPECT_EQ(lenient.report.dataRecords, strict.report.dataRecords);
      EXPECT_EQ(lenient.kt.store.LoadStart, strict.kt.store.LoadStart);
      EXPECT_EQ(lenient.kt.store.LoadEnd, strict.kt.store.LoadEnd);
    }
  }
}

// The line numbers the reasons name count line feeds, also across the 16 KiB blocks; the
// records outside the buffer are counted with the line of the first.
TEST(LoadIntelHex, TheReportNamesTheLines) {
  RecordFileRig rig;
  std::string text;
  for (int i = 0; i < 3000; ++i) text += ":0100200011CE\r\n";  // 45,000 characters
  text += ";\n:0200000400FFFB\n:02FFFF00000000\n:0200000400FFFB\n:02FFFF00000000\n";
  text += ":0100200011CX\n" + kEnd;
  EXPECT_EQ(rig.load(loadIntelHex, text, RecordRules{}), -2);
  EXPECT_EQ(rig.report.records, 3004);
  EXPECT_EQ(rig.report.dataRecords, 3000);
  EXPECT_EQ(rig.report.ignoredRecords, 2);
  EXPECT_EQ(rig.report.firstIgnoredLine, 3003);
  EXPECT_EQ(rig.report.line, 3006);
  EXPECT_EQ(rig.report.bad, BadRecord::kNotHex);
  // The bad record's line comes under the overflow lines, which stay.
  EXPECT_TRUE(rig.overflowShown());
  EXPECT_EQ(rig.text(10, 4, 16), "Bad record type.");
  EXPECT_EQ(rig.report.messageLines, 3);
}

// A data record of the pattern's `count` bytes at `address` (below 64 KiB), without its line end.
std::string patternRecord(std::int32_t address, int count) {
  static const char kDigits[] = "0123456789ABCDEF";
  std::string text = ":";
  unsigned sum = 0;
  auto put = [&](unsigned byte) {
    sum += byte;
    text += kDigits[(byte >> 4) & 15];
    text += kDigits[byte & 15];
  };
  put(static_cast<unsigned>(count));
  put(static_cast<unsigned>(address >> 8) & 0xFF);
  put(static_cast<unsigned>(address) & 0xFF);
  put(0);
  for (int i = 0; i < count; ++i) put(patternByte(address + i));
  put((0x100 - (sum & 0xFF)) & 0xFF);
  return text;
}

// Data records of `count` bytes each from 0 on, after comment lines and spaces of changing
// lengths, so that records meet the ends of the 16 KiB blocks at many alignments.
std::string manyRecords(int records, int count, std::int32_t& end) {
  std::string text;
  std::int32_t address = 0;
  for (int r = 0; r < records; ++r) {
    if (r % 7 == 0) text += "; block " + std::to_string(r) + std::string(r % 61, '-') + "\r\n";
    text += std::string(r % 13, ' ') + patternRecord(address, count) + "\r\n";
    address += count;
  }
  end = address - 1;
  return text + kEnd;
}

TEST(LoadIntelHex, RecordsAcrossTheWorkBlocksLoadWhole) {
  for (int count : {1, 16, 32, 255}) {
    SCOPED_TRACE(count);
    RecordFileRig rig;
    std::int32_t end = 0;
    std::string text = manyRecords(0xFFFF / count, count, end);
    ASSERT_GT(text.size(), 3u * 16384);
    EXPECT_EQ(rig.load(loadIntelHex, text), 0);
    EXPECT_EQ(rig.contents(0, end + 1), pattern(0, end + 1));
    EXPECT_EQ(rig.kt.store.LoadEnd, end);
  }
}

// `length` characters of comment lines, none longer than the search allows.
std::string commentLines(int length) {
  std::string text;
  for (; length > 99; length -= 99) text += ";" + std::string(97, '-') + "\n";
  if (length == 1) return text + "\n";
  return text + ";" + std::string(static_cast<std::size_t>(length - 2), '-') + "\n";
}

// The longest record, after 90 blanks, from every position around the point where the rest of
// a block is carried into the next: before it the record runs past the block's end and is read
// again from a refilled block, after it the block is refilled before the search.
TEST(LoadIntelHex, TheLongestRecordLoadsFromAnyPositionInTheBlock) {
  for (int position = 15790; position < 15900; ++position) {
    SCOPED_TRACE(position);
    RecordFileRig rig;
    std::string text = commentLines(position) + std::string(90, ' ') + patternRecord(0x100, 255);
    EXPECT_EQ(rig.load(loadIntelHex, text + "\r\n" + kEnd), 0);
    EXPECT_EQ(rig.contents(0x100, 255), pattern(0x100, 255));
    // Without its end record the same file ends where the record does, as any such file.
    RecordFileRig cut;
    EXPECT_EQ(cut.load(loadIntelHex, text.substr(0, text.size() - 1)), -1);
    EXPECT_EQ(cut.contents(0x100, 1), Bytes{0xFF});
  }
}

TEST(LoadIntelHex, FailedExchangeEndsTheLoad) {
  RecordFileRig rig;
  rig.failSpillTransfers(0, -1);
  rig.answerBoxes(1);
  EXPECT_EQ(rig.load(loadIntelHex, ":020000022000DC\r\n:0300000041424337\r\n" + kEnd), -1);
  EXPECT_EQ(rig.boxMessages, std::vector<std::string>{" Can not write on temporaly file."});
  EXPECT_EQ(rig.kt.store.LoadStart, 0);
  EXPECT_EQ(rig.kt.store.LoadEnd, 0);
}

const WriteCase kWrites[] = {
    {"40 bytes below 64 KiB", 0x1000, 0x1027,
     crlfLines({":20100000" + kFs + "F0", ":08102000FFFFFFFFFFFFFFFFD0", ":00000001FF"})},
    {"a range across a 64 KiB boundary", 0xFFF0, 0x1000F,
     crlfLines({":10FFF000FFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFF11", ":020000021000EC",
                ":10000000FFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFF00", ":00000001FF"})},
    {"a range from 0x20010", 0x20010, 0x20012,
     crlfLines({":020000022000DC", ":03001000FFFFFFF0", ":00000001FF"})},
    {"a range across 1 MiB goes on with linear addresses", 0xFFFF0, 0x10000F,
     crlfLines({":02000002F0000C", ":10FFF000FFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFF11", ":020000020000FC",
                ":020000040010EA", ":10000000FFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFF00", ":00000001FF"})},
    {"a range above 1 MiB has linear addresses only", 0x1FFFF0, 0x20000F,
     crlfLines({":020000020000FC", ":02000004001FDB", ":10FFF000FFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFF11",
                ":020000040020DA", ":10000000FFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFF00", ":00000001FF"})},
};

TEST(SaveIntelHex, WritesTheRecords) {
  expectWrites(saveIntelHex, kWrites);
}

}  // namespace
}  // namespace kt7::test
