#pragma once
// What the Intel HEX and Motorola S loaders share: the file text read through the 16 KiB work
// block, the search for the next record with its comment lines, the digit conversion, and the
// storing of data records with their limits, messages and load range.
#include <array>
#include <cstddef>
#include <cstdint>

namespace kt7 {

struct Kt7;

// One record's fields as the format's parser found them.
struct ParsedRecord {
  int type = 0;              // the type byte (Intel) or the type character (Motorola)
  std::int64_t address = 0;  // the record's own address field
  int count = 0;             // data bytes
  std::uint8_t data[256] = {};
};

// What a format's parser makes of the text from its record mark on.
enum class ParseResult { kRecord, kBad, kShort };
// Parses the record whose mark is at `text[0]`; `available` characters are in hand. On kRecord
// `used` is the number of characters up to and including the checksum. kShort: the record runs
// past `available`.
using RecordParser = ParseResult (*)(const std::uint8_t* text, int available, ParsedRecord& record,
                                     int& used);

// The value of one hexadecimal digit as the loaders count it, without validation: a wrong
// character shows up as a checksum error.
constexpr int recordDigit(std::uint8_t c) {
  return c < 'A' ? c - 0x30 : c < 'a' ? c - 0x37 : c - 0x57;
}
// recordDigit of every character, kept to its low byte: a byte's value is taken modulo 256
// anyway, and a lookup spares the parser a branch per digit that random data mispredicts.
inline constexpr auto kRecordDigits = [] {
  std::array<std::uint8_t, 256> digits{};
  for (int c = 0; c < 256; ++c)
    digits[static_cast<std::size_t>(c)] =
        static_cast<std::uint8_t>(recordDigit(static_cast<std::uint8_t>(c)));
  return digits;
}();
inline std::uint8_t recordByte(const std::uint8_t* text) {
  return static_cast<std::uint8_t>(kRecordDigits[text[0]] * 16 + kRecordDigits[text[1]]);
}

class RecordReader {
 public:
  // Reads the file from its current position; `mark` starts a record.
  RecordReader(Kt7& kt, int fd, char mark, RecordParser parser);

  // The next record into `record`, comment lines passed over: true. False when the load ends
  // here with `result`: -1 when the text ends (an empty file, a read error, data that stops
  // before an end record), -2 after a bad record ("Bad record type." has been shown).
  bool nextRecord(ParsedRecord& record, int& result);

  // Stores a data record at `address` (its own address plus base and offset) unless it lies
  // outside 0 to 0xFFFFFF, which shows the overflow lines once per load: 0, or -1 when a window
  // could not be made resident.
  int storeData(std::int64_t address, const ParsedRecord& record);
  // "Bad record type.", a key wait, -2.
  int badRecord();
  // Ends the load with `result`: CurrentAddress back in the window, then the load range.
  int finish(int result);

 private:
  enum class Next { kRecord, kComment, kBad, kEnd };
  Next next(ParsedRecord& record);
  bool refill();

  Kt7& kt_;
  int fd_;
  char mark_;
  RecordParser parser_;
  std::uint8_t* block_;
  int filled_ = 0;    // characters in the block
  int position_ = 0;  // where the search for the next record starts
  bool started_ = false;
  bool endOfFile_ = false;  // the last read brought less than a whole block
  bool exchangeFailed_ = false;
  bool overflowShown_ = false;
  std::int64_t lowest_ = 0xFFFFFF;
  std::int64_t highestEnd_ = 0;
};

}  // namespace kt7
