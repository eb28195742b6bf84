#pragma once
// What the Intel HEX and Motorola S loaders share: the file text read through the 16 KiB work
// block, the search for the next record with its comment lines, the digit conversion, and the
// storing of data records with their limits and load range. The loaders show nothing: what a
// load met goes into its RecordReport, from which the load dialog tells the operator.
#include <array>
#include <cstddef>
#include <cstdint>

namespace kt7 {

struct BufferContext;

// How a record file is read beyond the records the system defines.
struct RecordRules {
  // As today's tools write them: start and count records the system does not know (Intel HEX
  // 05, Motorola S6) are skipped, and a file that ends after whole records without its end
  // record loads as a success.
  bool lenient = false;
};

// Why a record was bad.
enum class BadRecord {
  kNone,
  kNoMark,        // no record mark (or no end of a comment line) within 100 characters
  kNotHex,        // a character other than 0-9, A-F, a-f inside the record
  kChecksum,      // the checksum does not match
  kShortCount,    // a Motorola count too small for its own address
  kType,          // a type the loader does not know
  kStartOrCount,  // Intel HEX 05 or Motorola S6, which only the lenient rules skip
};

// What a record load met: the load dialog shows it and tells the reasons from it.
struct RecordReport {
  enum class End {
    kEndRecord,      // the file's end record
    kTextEnded,      // the text ended after whole records, without an end record
    kInsideRecord,   // the text ended inside a record
    kReadError,      // a read failed (`readError`)
    kBadRecord,      // a bad record (`bad`, `type`, `line`): "Bad record type."
    kExchangeFailed  // a window could not be made resident (the store's box was shown)
  };
  End end = End::kEndRecord;
  BadRecord bad = BadRecord::kNone;
  int type = 0;              // the bad record's type: a byte (Intel) or a character (Motorola)
  int line = 0;              // the line of the bad record, or of the record the text ended in
  int records = 0;           // records read, comment lines not counted
  int dataRecords = 0;       // data records stored
  int ignoredRecords = 0;    // data records outside the buffer, not stored
  int firstIgnoredLine = 0;  // the line of the first of them
  int readError = 0;         // the errno value of a failed read
};

// One record's fields as the format's parser found them.
struct ParsedRecord {
  int type = 0;                      // the type byte (Intel) or the type character (Motorola)
  std::int64_t address = 0;          // the record's own address field
  int count = 0;                     // data bytes
  BadRecord bad = BadRecord::kNone;  // why the parser found the record bad
  std::uint8_t data[256] = {};
};

// What a format's parser makes of the text from its record mark on.
enum class ParseResult { kRecord, kBad, kShort };
// Parses the record whose mark is at `text[0]`; `available` characters are in hand. On kRecord
// `used` is the number of characters up to and including the checksum; on kBad `record.bad`
// says why. kShort: the record runs past `available`.
using RecordParser = ParseResult (*)(const std::uint8_t* text, int available, ParsedRecord& record,
                                     int& used);

// The value of each character as a hexadecimal digit, or 0x100 for a character that is none: a
// byte made of two digits is then above 0xFF when either was no digit, so a parser can gather
// every byte of a record and test once.
inline constexpr auto kRecordDigits = [] {
  std::array<std::uint16_t, 256> digits{};
  for (int c = 0; c < 256; ++c)
    digits[static_cast<std::size_t>(c)] =
        static_cast<std::uint16_t>(c >= '0' && c <= '9'   ? c - '0'
                                   : c >= 'A' && c <= 'F' ? c - 'A' + 10
                                   : c >= 'a' && c <= 'f' ? c - 'a' + 10
                                                          : 0x100);
  return digits;
}();
// The byte of two digits; above 0xFF when either character is no hexadecimal digit.
inline unsigned recordByte(const std::uint8_t* text) {
  return kRecordDigits[text[0]] * 16u + kRecordDigits[text[1]];
}
// The `count` data bytes of a record from `at` into `record.data`, each added to `sum` and
// gathered into `digits`; returns where the text goes on (its checksum).
inline const std::uint8_t* readRecordData(const std::uint8_t* at, int count, ParsedRecord& record,
                                          unsigned& sum, unsigned& digits) {
  for (int i = 0; i < count; ++i, at += 2) {
    const unsigned byte = recordByte(at);
    digits |= byte;
    sum += byte;
    record.data[i] = static_cast<std::uint8_t>(byte);
  }
  return at;
}

class RecordReader {
 public:
  // Reads the file from its current position; `mark` starts a record. What the load meets goes
  // into `report`.
  RecordReader(BufferContext& kt, int fd, char mark, RecordParser parser, const RecordRules& rules,
               RecordReport& report);

  // The next record into `record`, comment lines passed over: true. False when the load ends
  // here with `result`: -1 when the text ends (an empty file, a read error, data that stops
  // before an end record), -2 after a bad record.
  bool nextRecord(ParsedRecord& record, int& result);

  // Stores a data record at `address` (its own address plus base and offset) unless it lies
  // outside 0 to 0xFFFFFF, where it is counted as left out: 0, or -1 when a window could not be
  // made resident.
  int storeData(std::int64_t address, const ParsedRecord& record);
  // The last record read is bad for `why`: -2.
  int badRecord(BadRecord why, int type);
  // Ends the load with `result`: CurrentAddress back in the window, then the load range. A text
  // that ended after whole records is a success under the lenient rules.
  int finish(int result);

 private:
  enum class Next { kRecord, kComment, kBad, kEnd };
  Next next(ParsedRecord& record);
  bool refill();
  // The record or fault at block index `at` is on the line after the line feeds before it.
  void markLine(int at);

  BufferContext& kt_;
  int fd_;
  char mark_;
  RecordParser parser_;
  RecordRules rules_;
  RecordReport& report_;
  std::uint8_t* block_;
  int filled_ = 0;    // characters in the block
  int position_ = 0;  // where the search for the next record starts
  int counted_ = 0;   // the line feeds of the block before this index are in lineFeeds_
  int lineFeeds_ = 0;
  bool started_ = false;
  bool endOfFile_ = false;  // the last read brought less than a whole block
  std::int64_t lowest_ = 0xFFFFFF;
  std::int64_t highestEnd_ = 0;
};

}  // namespace kt7
