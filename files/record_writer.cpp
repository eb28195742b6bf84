#include "files/record_writer.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <new>

#include "buffer/buffer_store.h"
#include "buffer/fd_io.h"
#include "core/buffer_context.h"

namespace kt7 {
namespace {

constexpr char kDigits[] = "0123456789ABCDEF";

// The two digits of every byte value, so that a data byte costs one lookup and one store.
constexpr auto kByteDigits = [] {
  std::array<std::array<char, 2>, 256> pairs{};
  for (int v = 0; v < 256; ++v)
    pairs[static_cast<std::size_t>(v)] = {kDigits[v >> 4], kDigits[v & 0x0F]};
  return pairs;
}();

}  // namespace

RecordWriter::RecordWriter(BufferContext& kt, int fd)
    : fd_(fd),
      own_(new (std::nothrow) char[kRecordTextPiece]),
      block_(own_ ? own_.get() : reinterpret_cast<char*>(kt.store.workArea.get())),
      size_(own_ ? kRecordTextPiece : kFileWorkAreaSize) {}

char* RecordWriter::room(int length) {
  if (filled_ + length + 2 > size_ && !flush()) return nullptr;
  return block_ + filled_;
}

void RecordWriter::endLine(char* end) {
  *end++ = '\r';
  *end++ = '\n';
  filled_ = static_cast<int>(end - block_);
}

bool RecordWriter::flush() {
  if (failed_) return false;
  if (filled_ > 0 && !writeAll(fd_, block_, static_cast<std::size_t>(filled_))) {
    failed_ = true;
    return false;
  }
  filled_ = 0;
  return true;
}

char* putHexByte(char* text, std::uint8_t value) {
  std::memcpy(text, kByteDigits[value].data(), 2);
  return text + 2;
}

char* putHexBytes(char* text, const std::uint8_t* bytes, int count, unsigned& sum) {
  unsigned total = 0;
  for (int i = 0; i < count; ++i) {
    total += bytes[i];
    std::memcpy(text + 2 * i, kByteDigits[bytes[i]].data(), 2);
  }
  sum += total;
  return text + 2 * count;
}

char* putHexAddress(char* text, std::uint32_t value, int digits, unsigned& sum) {
  for (int shift = (digits - 2) * 4; shift >= 0; shift -= 8) {
    auto byte = static_cast<std::uint8_t>(value >> shift);
    sum += byte;
    text = putHexByte(text, byte);
  }
  return text;
}

int forEachRecord(BufferContext& kt, std::int32_t start, std::int32_t end,
                  const std::function<bool(const RangeRecord&)>& emit) {
  for (std::int64_t r = start; r <= end;) {
    bool blockStart = r != start && (r & (kWindowSize - 1)) == 0;
    if (!isResident(kt, r) && makeResident(kt, static_cast<std::int32_t>(r)) != 0) return -1;
    std::int64_t last = std::min<std::int64_t>({r + kRecordBytes - 1, r | (kWindowSize - 1), end});
    int count = static_cast<int>(last - r + 1);
    if (!emit({r, windowAt(kt.store, r), count, blockStart})) return -1;
    r = last + 1;
  }
  return 0;
}

}  // namespace kt7
