// Any bytes loaded as a binary image at an offset, into a buffer store set up as start-up leaves
// it. An input is one byte that chooses the offset (from kOffsets, by its low four bits) and
// whether the file goes on past its bytes (bit 4: zeros up to one byte beyond the buffer's end,
// for the offsets near the end), then the file's bytes. Besides the sanitizers' findings, this
// aborts when
// - the result is not 0, or the count is not the bytes that fit between the offset and
//   0xFFFFFF, or "ignored" does not say whether the file held more;
// - a byte stored differs from the file's, or the byte before the offset is no longer 0xFF;
// - the spill file or BufferTop grows past the buffer's 16 MiB, or the window is not back at
//   CurrentAddress.
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <climits>
#include <cstdint>
#include <string>
#include <vector>

#include "buffer/binary_image.h"
#include "record_load.h"

namespace {

using kt7::fuzz::checkRecords;

constexpr std::int64_t kBufferEnd = 0x1000000;

constexpr std::int32_t kOffsets[16] = {
    0,        0x100,     0xFFFF,    0x10000,    0xFFF000,   0xFFFFF0, 0xFFFFFB, 0xFFFFFC,
    0xFFFFFF, 0x1000000, 0x1000001, 0x7FFFFFFC, 0x7FFFFFFF, -1,       -0x10000, INT32_MIN,
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  const std::int32_t offset = kOffsets[data[0] & 15];
  const std::string path = kt7::fuzz::fuzzDirectory() + "/image.bin";
  kt7::fuzz::writeFile(path, data + 1, size - 1);
  std::int64_t length = static_cast<std::int64_t>(size) - 1;
  // Going on past the buffer's end costs a read of what fits; only near the end is it cheap.
  if ((data[0] & 16) != 0 && offset >= 0xFF0000) {
    length = std::max(length, kBufferEnd - offset + 1);
    checkRecords(::truncate(path.c_str(), length) == 0, "cannot extend the input file");
  }

  kt7::fuzz::RecordStore store;
  kt7::BufferContext& kt = store.kt;
  const int fd = ::open(path.c_str(), O_RDONLY);
  checkRecords(fd >= 0, "cannot open the input file");
  std::int32_t count = -1;
  bool ignored = false;
  const int result = kt7::loadBinary(kt, fd, offset, count, ignored);
  ::close(fd);

  const std::int64_t fits = offset < 0 || offset >= kBufferEnd ? 0 : kBufferEnd - offset;
  checkRecords(result == 0, "a load of a file that can be read failed");
  checkRecords(count == std::min(length, fits), "the count is not what fits");
  checkRecords(ignored == (length > fits), "\"ignored\" does not say that the file held more");
  struct stat st {};
  checkRecords(::fstat(kt.store.spill.fd(), &st) == 0 && st.st_size <= kBufferEnd,
               "the spill file grew past the buffer");
  checkRecords(kt.store.BufferTop < kBufferEnd, "BufferTop grew past the buffer");
  checkRecords(kt.store.WindowStart == 0, "the window is not back at CurrentAddress");
  if (count == 0) return 0;

  // The first and last bytes stored (at most 4 KiB each) are the file's, the one before is blank.
  std::vector<std::uint8_t> file(static_cast<std::size_t>(length), 0);
  std::copy(data + 1, data + size, file.begin());
  const std::int64_t piece = std::min<std::int64_t>(count, 0x1000);
  const auto first = store.bytes(offset, offset + piece - 1);
  checkRecords(std::equal(first.begin(), first.end(), file.begin()), "a byte stored differs");
  const std::int64_t last = std::int64_t{offset} + count - piece;
  const auto tail = store.bytes(last, last + piece - 1);
  checkRecords(std::equal(tail.begin(), tail.end(), file.begin() + (last - offset)),
               "a byte stored at the end differs");
  if (offset > 0)
    checkRecords(store.bytes(offset - 1, offset - 1)[0] == 0xFF,
                 "the byte before the offset changed");
  return 0;
}
