#pragma once
// What the Intel HEX and Motorola S fuzz targets share: any text as a file in a directory of the
// fuzzer's own, loaded into a buffer store set up as start-up leaves it, then checked.
// An input is one byte that chooses the load offset (from kOffsets, by its low three bits) and
// the file's text, loaded under the system's rules and under the lenient ones. Besides the
// sanitizers' findings, this aborts when
// - the result is not 0, -1 or -2, or the report tells of a bad record without -2 or not with
//   it, or the loader draws on the screen or waits for a key (the load dialog shows what the
//   load met and waits under its lines);
// - the load range is set outside 0 to 0xFFFFFF, or backwards, or a byte next to it (or, when
//   nothing was stored, in the first 64 KiB) is no longer 0xFF;
// - the same text behind comment lines that move it across the refill point of the 16 KiB
//   block loads otherwise;
// - a load that ended well does not come back the same through the format's writer: the range
//   saved, the buffer cleared, the file loaded again gives result 0, the same range and the same
//   bytes (for ranges of up to 64 KiB that the writer can place);
// - a load that ended well under the system's rules loads otherwise under the lenient ones.
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "buffer/buffer_store.h"
#include "buffer/spill_setup.h"
#include "core/buffer_context.h"
#include "files/record_reader.h"
#include "harness/test_pc.h"
#include "platform/unwind.h"

namespace kt7::fuzz {

using Loader = int (*)(BufferContext&, int, std::int32_t, const RecordRules&, RecordReport&);
using Saver = int (*)(BufferContext&, int, std::int32_t, std::int32_t);

inline constexpr std::int32_t kOffsets[8] = {
    0, 0x100, -0x10, 0x10000, 0xFFFF00, -0x1000000, 0x7FFFFFFF, INT32_MIN,
};

inline void checkRecords(bool ok, const char* what) {
  if (ok) return;
  std::fprintf(stderr, "record load: %s\n", what);
  std::abort();
}

// The fuzzer's directory, made once and removed when the fuzzer ends (its name is never freed,
// so that the removal at exit can still read it).
inline const std::string& fuzzDirectory() {
  static const std::string* const dir = [] {
    std::string pattern = (std::filesystem::temp_directory_path() / "kt7-fuzz-XXXXXX").string();
    checkRecords(mkdtemp(pattern.data()) != nullptr, "no temporary directory");
    auto* made = new std::string(pattern);
    std::atexit([] {
      std::error_code ignored;
      std::filesystem::remove_all(fuzzDirectory(), ignored);
    });
    return made;
  }();
  return *dir;
}

inline void writeFile(const std::string& path, const std::uint8_t* data, std::size_t size) {
  int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  checkRecords(fd >= 0, "cannot create the input file");
  checkRecords(::write(fd, data, size) == static_cast<ssize_t>(size), "cannot write the input");
  ::close(fd);
}

// The buffer store's own context, not a program instance, with its memory, spill file and
// cleared buffer, in the fuzzer's directory; the spill file goes with it.
struct RecordStore {
  RecordStore() {
    pc.env["TMP"] = fuzzDirectory();
    pc.console.clear();
    checkRecords(allocateBufferMemory(kt) && createSpillFile(kt), "no buffer store");
    clearBuffer(kt);
  }
  ~RecordStore() { kt.store.spill.remove(); }
  RecordStore(const RecordStore&) = delete;
  RecordStore& operator=(const RecordStore&) = delete;

  // Loads the file at `path` under `rules`; checks the result against the report, and that the
  // loader left the screen alone. No key is scripted: a loader that waited would end here.
  int load(Loader loader, const std::string& path, std::int32_t offset, const RecordRules& rules) {
    pc.console.clear();
    const std::string before = pc.console.dumpText();
    int fd = ::open(path.c_str(), O_RDONLY);
    checkRecords(fd >= 0, "cannot open the input file");
    RecordReport report;
    int result = 0;
    try {
      result = loader(kt, fd, offset, rules, report);
    } catch (const platform::InputExhausted&) {
      checkRecords(false, "the loader waited for a key");
    }
    ::close(fd);
    checkRecords(result == 0 || result == -1 || result == -2, "a result other than 0, -1, -2");
    const bool bad = report.end == RecordReport::End::kBadRecord;
    checkRecords(bad == (result == -2), "a bad record without -2, or -2 without one");
    checkRecords(pc.console.dumpText() == before, "the loader drew on the screen");
    return result;
  }

  std::vector<std::uint8_t> bytes(std::int64_t from, std::int64_t to) const {
    std::vector<std::uint8_t> out(static_cast<std::size_t>(to - from + 1));
    readBufferBytes(kt, from, out.data(), static_cast<int>(out.size()));
    return out;
  }

  test::TestPc pc;
  BufferContext kt{pc.pc};
};

// Every byte from `from` to `to` (clipped to the buffer) still reads 0xFF.
inline bool untouched(const RecordStore& store, std::int64_t from, std::int64_t to) {
  from = std::max<std::int64_t>(from, 0);
  to = std::min<std::int64_t>(to, 0xFFFFFF);
  if (from > to) return true;
  std::vector<std::uint8_t> bytes = store.bytes(from, to);
  return std::all_of(bytes.begin(), bytes.end(), [](std::uint8_t b) { return b == 0xFF; });
}

// What a load left: its result, its range and the bytes of the range (of its first and last
// 4 KiB when it is longer than 64 KiB).
struct Outcome {
  int result = 0;
  std::int32_t start = -1, end = -1;
  std::vector<std::uint8_t> bytes;
  bool operator==(const Outcome&) const = default;
};

inline Outcome loadOnce(RecordStore& store, Loader loader, const std::string& path,
                        std::int32_t offset, const RecordRules& rules = {}) {
  // Values no load sets, so that a range of one byte at 0 is seen as set.
  store.kt.store.LoadStart = store.kt.store.LoadEnd = -1;
  Outcome o;
  o.result = store.load(loader, path, offset, rules);
  o.start = store.kt.store.LoadStart;
  o.end = store.kt.store.LoadEnd;
  if (o.start == -1 && o.end == -1) {
    checkRecords(untouched(store, 0, 0xFFFF), "a byte stored without a load range");
    return o;
  }
  checkRecords(o.start >= 0 && o.start <= o.end && o.end <= 0xFFFFFF,
               "a load range outside the buffer");
  checkRecords(untouched(store, std::int64_t{o.start} - 0x10000, o.start - 1) &&
                   untouched(store, std::int64_t{o.end} + 1, std::int64_t{o.end} + 0x10000),
               "a byte stored outside the load range");
  if (o.end - o.start < 0x10000) {
    o.bytes = store.bytes(o.start, o.end);
  } else {
    o.bytes = store.bytes(o.start, o.start + 0xFFF);
    std::vector<std::uint8_t> last = store.bytes(o.end - 0xFFF, o.end);
    o.bytes.insert(o.bytes.end(), last.begin(), last.end());
  }
  return o;
}

// Comment lines that fill the first `size` characters of a file.
inline std::string commentLines(int size) {
  std::string text;
  for (int left = size; left > 0;) {
    int line = left >= 100 ? 50 : left;  // 50 to 99 characters with the line feed
    text += ';' + std::string(static_cast<std::size_t>(line - 2), 'p') + '\n';
    left -= line;
  }
  return text;
}

// `placeable`: the highest address whose data the writer puts back where it was.
inline int fuzzRecordLoad(const std::uint8_t* data, std::size_t size, Loader loader, Saver saver,
                          std::int64_t placeable) {
  if (size == 0) return 0;
  const std::int32_t offset = kOffsets[data[0] & 7];
  const std::string in = fuzzDirectory() + "/in.txt";
  const std::string padded = fuzzDirectory() + "/padded.txt";
  const std::string out = fuzzDirectory() + "/out.txt";
  writeFile(in, data + 1, size - 1);

  RecordStore store;
  const Outcome plain = loadOnce(store, loader, in, offset);
  {
    RecordStore other;
    const Outcome lenient = loadOnce(other, loader, in, offset, RecordRules{.lenient = true});
    checkRecords(plain.result != 0 || lenient == plain,
                 "a load that ended well loads otherwise under the lenient rules");
  }
  {
    // The same text behind comment lines, so that it starts somewhere from 600 characters
    // before the end of the first 16 KiB block to 11 before it: the block's refill must not
    // change what loads.
    std::string text = commentLines(16384 - 600 + (data[0] >> 3) * 19);
    text.append(reinterpret_cast<const char*>(data + 1), size - 1);
    writeFile(padded, reinterpret_cast<const std::uint8_t*>(text.data()), text.size());
    RecordStore other;
    checkRecords(loadOnce(other, loader, padded, offset) == plain,
                 "comment lines before the text changed the load");
  }
  if (plain.result != 0 || plain.start < 0 || plain.end - plain.start >= 0x10000 ||
      plain.end > placeable)
    return 0;

  // The round trip through the format's writer.
  int fd = ::open(out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  checkRecords(fd >= 0, "cannot create the output file");
  int saved = saver(store.kt, fd, plain.start, plain.end);
  ::close(fd);
  checkRecords(saved == 0, "the loaded range could not be saved");
  clearBuffer(store.kt);
  Outcome again = loadOnce(store, loader, out, 0);
  checkRecords(again.result == 0, "the saved file did not load");
  checkRecords(again.start == plain.start && again.end == plain.end,
               "the saved file loaded elsewhere");
  checkRecords(again.bytes == plain.bytes, "the saved file loaded other bytes");
  return 0;
}

}  // namespace kt7::fuzz
