#include "files/load_reasons.h"

#include <cstdio>
#include <cstring>

namespace kt7 {
namespace {

using End = RecordReport::End;

std::string number(long long value, const char* format = "%lld") {
  char text[32];
  std::snprintf(text, sizeof text, format, value);
  return text;
}

std::string hexAddress(long long value) {
  return number(value, "%06llX");
}

// "1 record", "3 records".
std::string counted(long long n, const char* one, const char* many) {
  return number(n) + " " + (n == 1 ? one : many);
}

// The record type as the file writes it: "05" or "S6".
std::string typeText(const LoadOutcome& o) {
  if (o.format == FileFormat::kMotorola) {
    const char c = static_cast<char>(o.records.type);
    return std::string("S") + (c >= 0x20 && c < 0x7F ? std::string(1, c) : "?");
  }
  return number(o.records.type & 0xFF, "%02llX");
}

std::string badRecordReason(const LoadOutcome& o) {
  switch (o.records.bad) {
    case BadRecord::kNoMark:
      return "no record mark within 100 characters";
    case BadRecord::kNotHex:
      return "a character that is no hexadecimal digit";
    case BadRecord::kChecksum:
      return "checksum error";
    case BadRecord::kShortCount:
      return "its count is too small for its address";
    case BadRecord::kType:
    case BadRecord::kStartOrCount:
    case BadRecord::kNone:
      break;
  }
  return "unknown record type " + typeText(o);
}

void recordReasons(const std::string& file, const LoadOutcome& o, bool lenient,
                   std::vector<std::string>& lines) {
  const RecordReport& r = o.records;
  const std::string line = number(r.line);
  if (r.ignoredRecords > 0)
    lines.push_back(
        "kt7: " + file + ": " + counted(r.ignoredRecords, "data record", "data records") +
        " outside the buffer (000000 to FFFFFF) " + (r.ignoredRecords == 1 ? "was" : "were") +
        " ignored, the first at line " + number(r.firstIgnoredLine));
  switch (r.end) {
    case End::kEndRecord:
    case End::kExchangeFailed:  // the store's box said why
      break;
    case End::kBadRecord:
      if (r.bad == BadRecord::kStartOrCount)
        lines.push_back("kt7: " + file + ": record type " + typeText(o) + " at line " + line +
                        "; --lenient-records skips start and count records");
      else
        lines.push_back("kt7: " + file + ": bad record at line " + line + ": " +
                        badRecordReason(o));
      break;
    case End::kTextEnded:
      if (r.records == 0)
        lines.push_back("kt7: " + file + " holds no records");
      else if (!lenient)
        lines.push_back("kt7: " + file + " has no end record; its " +
                        counted(r.dataRecords, "record was", "records were") + " loaded");
      break;
    case End::kInsideRecord:
      lines.push_back("kt7: " + file + " ends inside the record at line " + line + "; " +
                      counted(r.dataRecords, "record", "records") + " before it " +
                      (r.dataRecords == 1 ? "was" : "were") + " loaded");
      break;
    case End::kReadError:
      lines.push_back("kt7: " + file + ": " + std::strerror(r.readError));
      break;
  }
}

}  // namespace

std::vector<std::string> loadReasons(std::string_view name, const LoadOutcome& outcome,
                                     bool lenient) {
  const std::string file(name);
  std::vector<std::string> lines;
  if (outcome.format != FileFormat::kBinary) {
    recordReasons(file, outcome, lenient, lines);
    return lines;
  }
  if (outcome.ignored) {
    if (outcome.count == 0)
      lines.push_back("kt7: " + file + ": the load offset " + hexAddress(outcome.offset) +
                      " lies beyond the buffer's end FFFFFF; nothing was loaded");
    else
      lines.push_back("kt7: " + file + ": only its first " +
                      counted(outcome.count, "byte", "bytes") + " fit the buffer from " +
                      hexAddress(outcome.offset) + " to FFFFFF; the rest was ignored");
  }
  // A name that today's tools give a record file, read as an image: its text went into the
  // buffer as data.
  if (const std::string_view ending = lenientEnding(name); !ending.empty() && !lenient)
    lines.push_back(
        "kt7: " + file + " was loaded as binary: its name ends in " + std::string(ending) +
        "; --lenient-records reads it as " +
        (formatOfName(name, true) == FileFormat::kIntelHex ? "Intel HEX" : "Motorola S"));
  return lines;
}

}  // namespace kt7
