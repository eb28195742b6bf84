// The lines that tell the operator on standard error why a load went otherwise than the file
// asked: one case for each way a load can end, under either rules.
#include "files/load_reasons.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <string>
#include <vector>

namespace kt7 {
namespace {

using End = RecordReport::End;

// Builds the outcome of a record file's load from what the endings have in common; the other
// fields keep their defaults, and callers set the line, the read error or the ignored counts
// themselves where an ending needs them. The two counts differ on purpose: with 4 records of which
// 3 hold data, the expected line says "its 3 records were loaded", so the message must use the
// data count.
LoadOutcome records(FileFormat format, End end, int records, int dataRecords) {
  LoadOutcome o;
  o.format = format;
  o.records.end = end;
  o.records.records = records;
  o.records.dataRecords = dataRecords;
  return o;
}

LoadOutcome badRecord(FileFormat format, BadRecord why, int type, int line) {
  LoadOutcome o = records(format, End::kBadRecord, line - 1, line - 1);
  o.records.bad = why;
  o.records.type = type;
  o.records.line = line;
  return o;
}

// Leaves the format at its default, which the cases below expect to be reported as a binary image.
// The count is the bytes that were stored, so the last address shown is offset + count - 1: FFFFFE
// with 2 bytes ends at FFFFFF.
LoadOutcome binary(std::int32_t offset, std::int32_t count, bool ignored) {
  LoadOutcome o;
  o.offset = offset;
  o.count = count;
  o.ignored = ignored;
  return o;
}

struct Case {
  const char* name;
  const char* file;
  // Built by hand through the helpers above; the test creates no files.
  LoadOutcome outcome;
  bool lenient;
  // The exact lines in their order, without line ends; an empty list means the load must pass in
  // silence.
  std::vector<std::string> lines;
};

TEST(LoadReasons, SayWhyALoadWentOtherwise) {
  // The load reaches its end record normally, so the ignored count alone has to bring out the
  // line.
  LoadOutcome ignoredOne = records(FileFormat::kIntelHex, End::kEndRecord, 5, 3);
  ignoredOne.records.ignoredRecords = 1;
  ignoredOne.records.firstIgnoredLine = 4;
  LoadOutcome ignoredMany = ignoredOne;
  ignoredMany.records.ignoredRecords = 7;
  // The line is that of the unfinished record; the expected text counts the 1 data record before
  // it, not the 2 records read.
  LoadOutcome cut = records(FileFormat::kMotorola, End::kInsideRecord, 2, 1);
  cut.records.line = 3;
  LoadOutcome unread = records(FileFormat::kIntelHex, End::kReadError, 0, 0);
  // An errno value; the expected text is the C library's own wording for it.
  unread.records.readError = EIO;

  const Case kCases[] = {
      {"an end record", "a.hex", records(FileFormat::kIntelHex, End::kEndRecord, 3, 2), false, {}},
      {"no end record",
       "a.s",
       records(FileFormat::kMotorola, End::kTextEnded, 4, 3),
       false,
       {"kt7: a.s has no end record; its 3 records were loaded"}},
      {"no end record, one data record",
       "a.s",
       records(FileFormat::kMotorola, End::kTextEnded, 2, 1),
       false,
       {"kt7: a.s has no end record; its 1 record was loaded"}},
      {"no end record, lenient",
       "a.s",
       records(FileFormat::kMotorola, End::kTextEnded, 4, 3),
       true,
       {}},
      {"no records at all",
       "a.hex",
       records(FileFormat::kIntelHex, End::kTextEnded, 0, 0),
       true,
       {"kt7: a.hex holds no records"}},
      {"a record cut off",
       "a.s",
       cut,
       true,
       {"kt7: a.s ends inside the record at line 3; 1 record before it was loaded"}},
      {"a read error", "a.hex", unread, false, {"kt7: a.hex: Input/output error"}},
      {"type 05",
       "fw.hex",
       badRecord(FileFormat::kIntelHex, BadRecord::kStartOrCount, 5, 7),
       false,
       {"kt7: fw.hex: record type 05 at line 7; --lenient-records skips start and count records"}},
      {"S6",
       "a.mot",
       badRecord(FileFormat::kMotorola, BadRecord::kStartOrCount, '6', 9),
       false,
       {"kt7: a.mot: record type S6 at line 9; --lenient-records skips start and count records"}},
      {"an unknown type",
       "a.hex",
       badRecord(FileFormat::kIntelHex, BadRecord::kType, 0x06, 2),
       false,
       {"kt7: a.hex: bad record at line 2: unknown record type 06"}},
      {"an unknown S type",
       "a.s",
       badRecord(FileFormat::kMotorola, BadRecord::kType, '4', 2),
       true,
       {"kt7: a.s: bad record at line 2: unknown record type S4"}},
      {"a checksum",
       "a.hex",
       badRecord(FileFormat::kIntelHex, BadRecord::kChecksum, 0, 2),
       false,
       {"kt7: a.hex: bad record at line 2: checksum error"}},
      {"no digit",
       "a.hex",
       badRecord(FileFormat::kIntelHex, BadRecord::kNotHex, 0, 2),
       false,
       {"kt7: a.hex: bad record at line 2: a character that is no hexadecimal digit"}},
      {"no mark",
       "a.hex",
       badRecord(FileFormat::kIntelHex, BadRecord::kNoMark, 0, 1),
       false,
       {"kt7: a.hex: bad record at line 1: no record mark within 100 characters"}},
      {"a short count",
       "a.s",
       badRecord(FileFormat::kMotorola, BadRecord::kShortCount, '1', 2),
       false,
       {"kt7: a.s: bad record at line 2: its count is too small for its address"}},
      {"a record outside the buffer",
       "a.hex",
       ignoredOne,
       false,
       {"kt7: a.hex: 1 data record outside the buffer (000000 to FFFFFF) was ignored, the first "
        "at line 4"}},
      {"records outside the buffer",
       "a.hex",
       ignoredMany,
       false,
       {"kt7: a.hex: 7 data records outside the buffer (000000 to FFFFFF) were ignored, the "
        "first at line 4"}},
      {"an image that fits", "a.bin", binary(0x100, 5, false), false, {}},
      {"an image that does not fit",
       "a.bin",
       binary(0xFFFFFF, 1, true),
       false,
       {"kt7: a.bin: only its first 1 byte fit the buffer from FFFFFF to FFFFFF; the rest was "
        "ignored"}},
      {"an image beyond the buffer",
       "a.bin",
       binary(0x1000000, 0, true),
       false,
       {"kt7: a.bin: the load offset 1000000 lies beyond the buffer's end FFFFFF; nothing was "
        "loaded"}},
      {"a record file's name read as an image",
       "image.S19",
       binary(0, 100, false),
       false,
       {"kt7: image.S19 was loaded as binary: its name ends in .S19; --lenient-records reads it "
        "as Motorola S"}},
      {"an Intel HEX name read as an image",
       "fw.ihex",
       binary(0, 100, false),
       false,
       {"kt7: fw.ihex was loaded as binary: its name ends in .ihex; --lenient-records reads it "
        "as Intel HEX"}},
      {"both",
       "x.sx",
       binary(0xFFFFFE, 2, true),
       false,
       {"kt7: x.sx: only its first 2 bytes fit the buffer from FFFFFE to FFFFFF; the rest was "
        "ignored",
        "kt7: x.sx was loaded as binary: its name ends in .sx; --lenient-records reads it as "
        "Motorola S"}},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    // Comparing whole vectors also catches a surplus, missing or reordered line, which matters for
    // the row expecting two; a mismatch does not stop the remaining rows.
    EXPECT_EQ(loadReasons(c.file, c.outcome, c.lenient), c.lines);
  }
}

}  // namespace
}  // namespace kt7
