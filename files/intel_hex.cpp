#include "files/intel_hex.h"

#include "buffer/buffer_store.h"
#include "core/kt7.h"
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
  int count = recordByte(text + 1);
  used = kFrame + 2 * count;
  if (available < used) return ParseResult::kShort;
  std::uint8_t high = recordByte(text + 3), low = recordByte(text + 5);
  record.type = recordByte(text + 7);
  record.address = high * 256 + low;
  record.count = count;
  record.data[0] = record.data[1] = 0;  // an address record too short for its value reads 0
  unsigned sum = static_cast<unsigned>(count + high + low + record.type);
  const std::uint8_t* digits = text + 9;
  for (int i = 0; i < count; ++i, digits += 2) sum += record.data[i] = recordByte(digits);
  sum += recordByte(digits);
  return (sum & 0xFF) == 0 ? ParseResult::kRecord : ParseResult::kBad;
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

int loadIntelHex(Kt7& kt, int fd, std::int32_t loadOffset) {
  RecordReader reader(kt, fd, ':', parseIntelRecord);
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
      default:
        return reader.finish(reader.badRecord());
    }
  }
  return reader.finish(result);
}

int saveIntelHex(Kt7& kt, int fd, std::int32_t start, std::int32_t end) {
  if (!isResident(kt, start) && makeResident(kt, start) != 0) return -1;
  RecordWriter out(kt, fd);
  bool linearStarted = false;
  if (start >= kWindowSize && !putBlockAddress(out, start & ~(kWindowSize - 1), linearStarted))
    return -1;
  int result = forEachRecord(kt, start, end, [&](const RangeRecord& r) {
    if (r.blockStart && !putBlockAddress(out, r.address, linearStarted)) return false;
    return putRecord(out, 0x00, r.address, r.bytes, r.count);
  });
  if (result != 0 || !putRecord(out, 0x01, 0, nullptr, 0) || !out.flush()) return -1;
  return makeCurrentAddressResident(kt);
}

}  // namespace kt7
