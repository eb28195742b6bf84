#include "buffer/binary_image.h"

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "buffer/buffer_store.h"
#include "buffer/fd_io.h"
#include "buffer/file_error_box.h"
#include "core/buffer_context.h"

namespace kt7 {
namespace {

constexpr std::int64_t kPieceLimit = 16384;

}  // namespace

int loadBinary(BufferContext& kt, int fd, std::int32_t loadAddress, std::int32_t& count,
               bool& ignored) {
  count = 0;
  ignored = false;
  int readError = 0;  // errno of a read that failed; the copy ends there
  std::int64_t p = loadAddress;
  for (;;) {
    if (p < 0 || p > kBinaryLoadLimit) {
      // Nothing more fits: one byte more tells whether the file went on.
      std::uint8_t more;
      bool failed = false;
      ignored = readUpTo(fd, &more, 1, failed) == 1;
      if (failed) readError = errno;
      break;
    }
    // The buffer's end is a window's end, so the room never runs past it.
    int room = kWindowSize - static_cast<int>(p & (kWindowSize - 1));
    // The peek stops a file that ends on a window boundary from creating an empty window.
    std::uint8_t held[2];
    std::size_t k = static_cast<std::size_t>(std::min(2, room));
    bool failed = false;
    std::size_t peeked = readUpTo(fd, held, k, failed);
    if (failed) readError = errno;
    if (peeked == 0) break;
    if (!isResident(kt, p) && makeResident(kt, static_cast<std::int32_t>(p)) != 0) return -1;
    std::uint8_t* at = windowForWrite(kt, p);
    std::memcpy(at, held, peeked);
    if (peeked < k) {
      count += static_cast<std::int32_t>(peeked);
      break;
    }
    std::size_t n = k + readUpTo(fd, at + k, static_cast<std::size_t>(room) - k, failed);
    if (failed) readError = errno;
    count += static_cast<std::int32_t>(n);
    if (failed || n != static_cast<std::size_t>(room)) break;
    p += room;
  }
  // The bytes that came before a failed read stay; the operator learns why the rest did not.
  if (readError != 0) showFileErrorBox(kt, " Can not read the file.", readError);
  int result = readError != 0 ? -1 : 0;
  if (makeCurrentAddressResident(kt) != 0) result = -1;
  return result;
}

int loadBinary(BufferContext& kt, int fd, std::int32_t loadAddress, std::int32_t& count) {
  bool ignored = false;
  return loadBinary(kt, fd, loadAddress, count, ignored);
}

int saveBinary(BufferContext& kt, int fd, std::int32_t start, std::int32_t end) {
  const BufferStore& s = kt.store;
  for (std::int64_t p = start; p <= end;) {
    if (!isResident(kt, p) && makeResident(kt, static_cast<std::int32_t>(p)) != 0) return -1;
    std::int64_t piece = std::min({kPieceLimit, s.WindowEnd - p + 1, end - p + 1});
    if (!writeAll(fd, windowAt(s, p), static_cast<std::size_t>(piece))) return kWriteFailed;
    p += piece;
  }
  return 0;
}

}  // namespace kt7
