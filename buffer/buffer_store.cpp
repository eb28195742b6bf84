#include "buffer/buffer_store.h"

#include <algorithm>
#include <cstring>

#include "buffer/fd_io.h"
#include "core/buffer_context.h"
#include "screen/main_screen.h"
#include "screen/message_box.h"
#include "screen/screen.h"

namespace kt7 {
namespace {

// A window moves as four transfers of this size.
constexpr int kPiece = 16384;
constexpr std::int32_t kWindowMask = kWindowSize - 1;

constexpr const char* kWriteFailure = " Can not write on temporaly file.";
constexpr const char* kReadFailure = " Can not read temporaly file.";
constexpr const char* kOverflow = "Buffer overfllow.";

bool spillWrite(const BufferContext& kt, const std::uint8_t* bytes, std::size_t size,
                std::int64_t offset) {
  const SpillFileIo& io = kt.store.io;
  int fd = kt.store.spill.fd();
  auto at = static_cast<off_t>(offset);
  return io.write ? io.write(fd, bytes, size, at) : writeAll(fd, bytes, size, at);
}

std::size_t spillRead(const BufferContext& kt, std::uint8_t* bytes, std::size_t size,
                      std::int64_t offset, bool& failed) {
  const SpillFileIo& io = kt.store.io;
  int fd = kt.store.spill.fd();
  auto at = static_cast<off_t>(offset);
  return io.read ? io.read(fd, bytes, size, failed, at) : readUpTo(fd, bytes, size, failed, at);
}

bool writeWindow(BufferContext& kt, std::int64_t offset) {
  const std::uint8_t* window = kt.store.window.get();
  for (int i = 0; i < kWindowSize; i += kPiece)
    if (!spillWrite(kt, window + i, kPiece, offset + i)) return false;
  return true;
}

// A short read is a failure too: every window at or below SpillExtent is whole in the file.
bool readWindow(BufferContext& kt, std::int64_t offset) {
  std::uint8_t* window = kt.store.window.get();
  for (int i = 0; i < kWindowSize; i += kPiece) {
    bool failed = false;
    if (spillRead(kt, window + i, kPiece, offset + i, failed) != static_cast<std::size_t>(kPiece))
      return false;
  }
  return true;
}

void placeWindow(BufferStore& s, std::int32_t start) {
  s.WindowStart = start;
  s.WindowEnd = start + kWindowMask;
}

// After a failed read or extension the window memory no longer holds the window it held. It
// becomes the blank, unchanged window just past the file instead, whose bytes are all 0xFF
// anyway, so that the descriptor stays true and no byte of the buffer changes.
void parkWindow(BufferContext& kt) {
  std::memset(kt.store.window.get(), kBlankByte, kWindowSize);
  placeWindow(kt.store, kt.store.SpillExtent + 1);
  kt.store.WindowDirty = 0;
}

constexpr MessageBox kStoreBox =
    framedBox(7, 48, {.wait = BoxKeyWait::kCharacter, .clearAfter = true});

void showStoreError(BufferContext& kt, const char* message) {
  showCursor(kt, 0);
  showMessageBox(kt, kStoreBox, {message, " Press any key."});
  if (kt.screen.FullScreenEditor == 0) drawMenuLines(kt);
}

}  // namespace

std::uint8_t* windowForWrite(BufferContext& kt, std::int64_t address) {
  kt.store.WindowDirty = 1;
  return kt.store.window.get() + (address - kt.store.WindowStart);
}

bool isResident(const BufferContext& kt, std::int64_t address) {
  return address >= kt.store.WindowStart && address <= kt.store.WindowEnd;
}

int makeResident(BufferContext& kt, std::int32_t address) {
  BufferStore& s = kt.store;
  if (s.WindowDirty) {
    // A window that could not be written back stays as it is and stays changed.
    if (!writeWindow(kt, s.WindowStart)) {
      showStoreError(kt, kWriteFailure);
      return -1;
    }
    s.SpillExtent = std::max(s.SpillExtent, s.WindowEnd);
    s.WindowDirty = 0;
  }

  std::int32_t target = address & ~kWindowMask;
  if (address <= s.SpillExtent) {
    if (!readWindow(kt, target)) {
      parkWindow(kt);
      showStoreError(kt, kReadFailure);
      return -1;
    }
    placeWindow(s, target);
    return 0;
  }

  // Beyond the file: blank windows fill the gap up to the target, which itself reaches the file
  // at its next write back. They go right after SpillExtent, which is where the file ends.
  std::memset(s.window.get(), kBlankByte, kWindowSize);
  for (std::int64_t next = std::int64_t{s.SpillExtent} + 1; next < target; next += kWindowSize) {
    if (!writeWindow(kt, next)) {
      parkWindow(kt);
      showStoreError(kt, kOverflow);
      return -1;
    }
    s.SpillExtent = static_cast<std::int32_t>(next + kWindowMask);
  }
  placeWindow(s, target);
  s.BufferTop = std::max(s.BufferTop, s.WindowEnd);
  s.WindowDirty = 1;
  return 0;
}

int writeBlock(BufferContext& kt, std::int32_t address, const std::uint8_t* bytes, int count) {
  BufferStore& s = kt.store;
  std::int64_t a = address;
  while (count > 0) {
    if (!isResident(kt, a) && makeResident(kt, static_cast<std::int32_t>(a)) != 0) return -1;
    int n = static_cast<int>(std::min<std::int64_t>(count, s.WindowEnd - a + 1));
    std::memcpy(windowForWrite(kt, a), bytes, static_cast<std::size_t>(n));
    a += n;
    bytes += n;
    count -= n;
  }
  return 0;
}

void clearBuffer(BufferContext& kt) {
  BufferStore& s = kt.store;
  for (std::int64_t a = 0; a < s.BufferTop; a += kWindowSize) {
    if (!isResident(kt, a) && makeResident(kt, static_cast<std::int32_t>(a)) != 0) return;
    std::memset(windowForWrite(kt, s.WindowStart), kBlankByte, kWindowSize);
  }
  makeCurrentAddressResident(kt);
}

int makeCurrentAddressResident(BufferContext& kt) {
  if (isResident(kt, kt.store.CurrentAddress)) return 0;
  return makeResident(kt, kt.store.CurrentAddress);
}

void readBufferBytes(const BufferContext& kt, std::int64_t address, std::uint8_t* out, int count) {
  const BufferStore& s = kt.store;
  while (count > 0) {
    // One piece never crosses a window boundary, so it lies wholly in or out of the window and
    // wholly at or below SpillExtent or beyond it.
    std::int64_t boundary = (address & ~std::int64_t{kWindowMask}) + kWindowSize;
    int n = static_cast<int>(std::min<std::int64_t>(count, boundary - address));
    std::size_t got = 0;
    if (isResident(kt, address)) {
      std::memcpy(out, windowAt(s, address), static_cast<std::size_t>(n));
      got = static_cast<std::size_t>(n);
    } else if (address >= 0 && address <= s.SpillExtent) {
      bool failed = false;
      got = spillRead(kt, out, static_cast<std::size_t>(n), address, failed);
    }
    std::memset(out + got, kBlankByte, static_cast<std::size_t>(n) - got);
    address += n;
    out += n;
    count -= n;
  }
}

}  // namespace kt7
