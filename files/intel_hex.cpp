#include "files/intel_hex.h"

#include "buffer/buffer_store.h"
#include "core/buffer_context.h"
#include "files/record_reader.h"
#include "files/record_writer.h"

namespace kt7 {
namespace {

// ":", count, address, type and checksum around the data digits.
constexpr int kFrame = 11;
// Segment values reach 1 MiB only; above it the writer places blocks by linear address.
constexpr std::int64_t kLinearFrom = 0x100000;

ParseResult parseIntelRecord(const std::uint8_t* text, int available, ParsedRecord& record,
                             int& used) {
  if (available < kFrame) return ParseResult::kShort;
  const unsigned count = recordByte(text + 1);
  if (count > 0xFF) {
    record.bad = BadRecord::kNotHex;
    return ParseResult::kBad;
  }
  used = kFrame + 2 * static_cast<int>(count);
  if (available < used) return ParseResult::kShort;
  const unsigned high = recordByte(text + 3), low = recordByte(text + 5),
                 type = recordByte(text + 7);
  // Every byte of the record goes into `digits`: above 0xFF when a character was no digit.
  unsigned digits = high | low | type;
  record.type = static_cast<int>(type & 0xFF);
  record.address = (high & 0xFF) * 256 + (low & 0xFF);
  record.count = static_cast<int>(count);
  record.data[0] = record.data[1] = 0;  // an address record too short for its value reads 0
  unsigned sum = count + high + low + type;
  const std::uint8_t* at = readRecordData(text + 9, record.count, record, sum, digits);
  const unsigned checksum = recordByte(at);
  digits |= checksum;
  sum += checksum;
  record.bad = digits > 0xFF ? BadRecord::kNotHex : BadRecord::kChecksum;
  return digits <= 0xFF && (sum & 0xFF) == 0 ? ParseResult::kRecord : ParseResult::kBad;
}

// One record line: count, the low 16 bits of the address, type, data and checksum.
bool putRecord(RecordWriter& out, int type, std::int64_t address, const std::uint8_t* bytes,
               int count) {
  char* text = out.room(kFrame + 2 * count);
  if (text == nullptr) return false;
  *text++ = ':';
  unsigned sum = static_cast<unsigned>(count + type);
  text = putHexByte(text, static_cast<std::uint8_t>(count));
  text = putHexAddress(text, static_cast<std::uint32_t>(address & 0xFFFF), 4, sum);
  text = putHexByte(text, static_cast<std::uint8_t>(type));
  text = putHexBytes(text, bytes, count, sum);
  out.endLine(putHexByte(text, static_cast<std::uint8_t>(-sum)));
  return true;
}

// Places the 64 KiB block that starts at `block`: by segment below 1 MiB, where a segment value
// still reaches it, and by linear address from there on. The first linear record follows a
// segment 0 record, for readers that add a segment base to a linear base.
bool putBlockAddress(RecordWriter& out, std::int64_t block, bool& linearStarted) {
  std::uint8_t value[2];
  if (block < kLinearFrom) {
    auto segment = static_cast<std::uint16_t>(block >> 4);
    value[0] = static_cast<std::uint8_t>(segment >> 8);
    value[1] = static_cast<std::uint8_t>(segment);
    return putRecord(out, 0x02, 0, value, 2);
  }
  if (!linearStarted) {
    linearStarted = true;
    const std::uint8_t zero[2] = {0, 0};
    if (!putRecord(out, 0x02, 0, zero, 2)) return false;
  }
  value[0] = static_cast<std::uint8_t>(block >> 24);
  value[1] = static_cast<std::uint8_t>(block >> 16);
  return putRecord(out, 0x04, 0, value, 2);
}

}  // namespace

int loadIntelHex(BufferContext& kt, int fd, std::int32_t loadOffset, const RecordRules& rules,
                 RecordReport& report) {
  RecordReader reader(kt, fd, ':', parseIntelRecord, rules, report);
  ParsedRecord record;
  std::int64_t base = 0;  // set by the last segment or linear address record
  int result = 0;
  while (reader.nextRecord(record, result)) {
    const std::int64_t value = record.data[0] * 256 + record.data[1];
    switch (record.type) {
      case 0x00:
      case 0x81:
        if (reader.storeData(base + record.address + loadOffset, record) != 0)
          return reader.finish(-1);
        break;
      case 0x01:
        return reader.finish(0);
      case 0x02:
      case 0x85:
        base = value * 16;
        break;
      case 0x04:
        base = value * 0x10000;
        break;
      case 0x03:
        break;
      case 0x05:
        // The start linear address that today's linkers put into every image above 1 MiB.
        if (rules.lenient) break;
        return reader.finish(reader.badRecord(BadRecord::kStartOrCount, record.type));
      default:
        return reader.finish(reader.badRecord(BadRecord::kType, record.type));
    }
  }
  return reader.finish(result);
}

int saveIntelHex(BufferContext& kt, int fd, std::int32_t start, std::int32_t end) {
  if (!isResident(kt, start) && makeResident(kt, start) != 0) return -1;
  RecordWriter out(kt, fd);
  bool linearStarted = false;
  if (start >= kWindowSize && !putBlockAddress(out, start & ~(kWindowSize - 1), linearStarted))
    return kWriteFailed;
  int result = forEachRecord(kt, start, end, [&](const RangeRecord& r) {
    if (r.blockStart && !putBlockAddress(out, r.address, linearStarted)) return false;
    return putRecord(out, 0x00, r.address, r.bytes, r.count);
  });
  if (result != 0 || !putRecord(out, 0x01, 0, nullptr, 0) || !out.flush())
    return out.failed() ? kWriteFailed : -1;
  return makeCurrentAddressResident(kt);
}

}  // namespace kt7
