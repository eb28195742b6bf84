#include "files/motorola.h"

#include "buffer/buffer_store.h"
#include "core/buffer_context.h"
#include "files/record_reader.h"
#include "files/record_writer.h"

namespace kt7 {
namespace {

// "S", the type and the count before the bytes the count covers.
constexpr int kHead = 4;

// Address bytes of a record type; the types without an address take none and -1 is a type the
// loader does not know. S6, the 24-bit count of today's tools, is read so that the loader can
// tell it from an unknown type.
int addressBytes(std::uint8_t type) {
  switch (type) {
    case '1':
      return 2;
    case '2':
      return 3;
    case '3':
      return 4;
    case '0':
    case '5':
    case '6':
    case '7':
    case '8':
    case '9':
      return 0;
    default:
      return -1;
  }
}

ParseResult parseMotorolaRecord(const std::uint8_t* text, int available, ParsedRecord& record,
                                int& used) {
  if (available < 2) return ParseResult::kShort;
  record.type = text[1];
  const int length = addressBytes(text[1]);
  if (length < 0) {
    record.bad = BadRecord::kType;
    return ParseResult::kBad;
  }
  if (available < kHead) return ParseResult::kShort;
  const unsigned count = recordByte(text + 2);
  if (count > 0xFF || static_cast<int>(count) < length + 1) {
    record.bad = count > 0xFF ? BadRecord::kNotHex : BadRecord::kShortCount;
    return ParseResult::kBad;
  }
  used = kHead + 2 * static_cast<int>(count);
  if (available < used) return ParseResult::kShort;
  unsigned sum = count;
  unsigned digits = 0;  // every byte of the record: above 0xFF when a character was no digit
  const std::uint8_t* at = text + kHead;
  std::uint32_t address = 0;
  for (int i = 0; i < length; ++i, at += 2) {
    const unsigned byte = recordByte(at);
    digits |= byte;
    address = address << 8 | (byte & 0xFF);
    sum += byte;
  }
  record.address = address;
  record.count = static_cast<int>(count) - length - 1;
  at = readRecordData(at, record.count, record, sum, digits);
  const unsigned checksum = recordByte(at);
  digits |= checksum;
  record.bad = digits > 0xFF ? BadRecord::kNotHex : BadRecord::kChecksum;
  return digits <= 0xFF && (~sum & 0xFF) == checksum ? ParseResult::kRecord : ParseResult::kBad;
}

// The record type and address digits that an address calls for: 16 bits below 64 KiB, 24 bits
// below 16 MiB, 32 bits above. Data records take "1", "2", "3"; termination records "9", "8",
// "7".
int addressDigits(std::int64_t address) {
  return address < 0x10000 ? 4 : address < 0x1000000 ? 6 : 8;
}

bool putRecord(RecordWriter& out, char type, int digits, std::int64_t address,
               const std::uint8_t* bytes, int count) {
  char* text = out.room(kHead + digits + 2 * count + 2);
  if (text == nullptr) return false;
  *text++ = 'S';
  *text++ = type;
  const int length = count + digits / 2 + 1;
  unsigned sum = static_cast<unsigned>(length);
  text = putHexByte(text, static_cast<std::uint8_t>(length));
  text = putHexAddress(text, static_cast<std::uint32_t>(address), digits, sum);
  text = putHexBytes(text, bytes, count, sum);
  out.endLine(putHexByte(text, static_cast<std::uint8_t>(~sum)));
  return true;
}

}  // namespace

int loadMotorola(BufferContext& kt, int fd, std::int32_t loadOffset, const RecordRules& rules,
                 RecordReport& report) {
  RecordReader reader(kt, fd, 'S', parseMotorolaRecord, rules, report);
  ParsedRecord record;
  int result = 0;
  while (reader.nextRecord(record, result)) {
    switch (record.type) {
      case '1':
      case '2':
      case '3':
        if (reader.storeData(record.address + loadOffset, record) != 0) return reader.finish(-1);
        break;
      case '7':
      case '8':
      case '9':
        return reader.finish(0);
      case '6':
        // The 24-bit record count that today's tools write for more than 65,535 records.
        if (rules.lenient) break;
        return reader.finish(reader.badRecord(BadRecord::kStartOrCount, record.type));
      default:  // "0" header and "5" count
        break;
    }
  }
  return reader.finish(result);
}

int saveMotorola(BufferContext& kt, int fd, std::int32_t start, std::int32_t end) {
  if (!isResident(kt, start) && makeResident(kt, start) != 0) return -1;
  RecordWriter out(kt, fd);
  int result = forEachRecord(kt, start, end, [&](const RangeRecord& r) {
    int digits = addressDigits(r.address);
    return putRecord(out, static_cast<char>('1' + (digits - 4) / 2), digits, r.address, r.bytes,
                     r.count);
  });
  const int digits = addressDigits(start);
  if (result != 0 ||
      !putRecord(out, static_cast<char>('9' - (digits - 4) / 2), digits, start, nullptr, 0) ||
      !out.flush())
    return out.failed() ? kWriteFailed : -1;
  return makeCurrentAddressResident(kt);
}

}  // namespace kt7
