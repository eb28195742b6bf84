#pragma once
// What the Intel HEX and Motorola S writers share: record lines collected in a block and
// written out when it would not take another, whole records formatted in one step,
// and the walk through a buffer range a window at a time, cut into data records. The writers
// show nothing: a write that failed is their result (kWriteFailed), for the caller to tell.
#include <cstdint>
#include <functional>
#include <memory>

namespace kt7 {

struct BufferContext;

// The longest data record either format writes holds this many bytes.
inline constexpr int kRecordBytes = 32;

// The text goes to the file in pieces of kRecordTextPiece bytes, from a block of that size that
// the writer holds while it lives; when that block cannot be had, through the store's 16 KiB work
// block.
// Linux's page cache spends about twice as long on a file written 16 KiB at a time as on one
// written in pieces of a few hundred KiB, and that cost is most of a save's time.
inline constexpr int kRecordTextPiece = 256 * 1024;

class RecordWriter {
 public:
  RecordWriter(BufferContext& kt, int fd);

  // Room for one line of at most `length` characters with its carriage return and line feed,
  // after writing out the block when it has less; nullptr after a failed write.
  char* room(int length);
  // Ends the line started at room()'s pointer at `end` with carriage return and line feed.
  void endLine(char* end);
  // Writes out what is left: false after a failed write.
  bool flush();
  // A write has failed; nothing more goes out.
  bool failed() const { return failed_; }

 private:
  int fd_;
  std::unique_ptr<char[]> own_;
  char* block_;
  int size_;
  int filled_ = 0;
  bool failed_ = false;
};

// Two upper-case hexadecimal digits of `value` at `text`; the pointer after them.
char* putHexByte(char* text, std::uint8_t value);
// The digits of `count` bytes at `text`; adds the bytes to `sum`. The pointer after them.
char* putHexBytes(char* text, const std::uint8_t* bytes, int count, unsigned& sum);
// The `digits` hexadecimal digits of `value`, high first, adding its bytes to `sum`.
char* putHexAddress(char* text, std::uint32_t value, int digits, unsigned& sum);

// One data record of a range: `count` bytes at `address`, in the window memory at `bytes`;
// `blockStart` marks the first record of a 64 KiB block other than the range's first.
struct RangeRecord {
  std::int64_t address;
  const std::uint8_t* bytes;
  int count;
  bool blockStart;
};
// Calls `emit` for the data records of [start, end] in order: each covers at most 32 bytes and
// never crosses a 64 KiB block, whose window is made resident before its first record. 0, or -1
// after a failed window exchange or when `emit` returns false.
int forEachRecord(BufferContext& kt, std::int32_t start, std::int32_t end,
                  const std::function<bool(const RangeRecord&)>& emit);

}  // namespace kt7
