#pragma once
// A buffer rig for the record-file readers and writers: text files in the test's directory,
// loaded or saved through an open descriptor, and what the load dialog showed of the load.
#include <fcntl.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cstdint>
#include <initializer_list>
#include <string>
#include <vector>

#include "buffer/buffer_rig.h"
#include "core/kt7.h"
#include "files/load_messages.h"
#include "files/record_reader.h"

namespace kt7::test {

using Bytes = std::vector<std::uint8_t>;
// A loader, under rules of the caller's choice, with its report.
using Loader = int (*)(BufferContext&, int, std::int32_t, const RecordRules&, RecordReport&);
using Saver = int (*)(BufferContext&, int, std::int32_t, std::int32_t);

// An open file that closes itself.
struct OpenFile {
  int fd;
  explicit OpenFile(const std::string& path, int flags = O_RDONLY, mode_t mode = 0644)
      : fd(::open(path.c_str(), flags, mode)) {}
  ~OpenFile() {
    if (fd >= 0) ::close(fd);
  }
  OpenFile(const OpenFile&) = delete;
  OpenFile& operator=(const OpenFile&) = delete;
};

inline Bytes bytesOf(const std::string& text) {
  return Bytes(text.begin(), text.end());
}
inline std::string textOf(const Bytes& bytes) {
  return std::string(bytes.begin(), bytes.end());
}

// What a load reported, and how many lines the load dialog showed of it.
struct ShownReport : RecordReport {
  int messageLines = 0;
};

class RecordFileRig : public BufferRigOn<Kt7> {
 public:
  // Loads `text` as a file with `loader` under the system's rules, and shows what the load met
  // as the load dialog does. No key is scripted: the dialog's key wait comes after these lines,
  // and a loader that waited itself would end the test.
  int load(Loader loader, const std::string& text, std::int32_t offset = 0) {
    return loadFile(loader, makeFile("in.txt", bytesOf(text)), offset);
  }
  int loadFile(Loader loader, const std::string& path, std::int32_t offset = 0) {
    return loadFile(loader, path, RecordRules{}, offset);
  }
  // The same under `rules`; what the load met is in `report`.
  int load(Loader loader, const std::string& text, const RecordRules& rules,
           std::int32_t offset = 0) {
    return loadFile(loader, makeFile("in.txt", bytesOf(text)), rules, offset);
  }
  int loadFile(Loader loader, const std::string& path, const RecordRules& rules,
               std::int32_t offset = 0) {
    OpenFile file(path);
    EXPECT_GE(file.fd, 0) << path;
    const std::string before = pc.console.dumpText();
    int result = loader(kt, file.fd, offset, rules, report);
    // The loader itself shows nothing (the store's box for a failed exchange is the store's).
    if (report.end != RecordReport::End::kExchangeFailed) {
      EXPECT_EQ(pc.console.dumpText(), before) << "the loader wrote on the screen";
    }
    report.messageLines = showLoadMessages(kt, report.ignoredRecords > 0,
                                           report.end == RecordReport::End::kBadRecord);
    noteShown();
    return result;
  }
  // Saves [start, end] with `saver` into `name` in the test's directory; the file's text.
  std::string save(Saver saver, std::int32_t start, std::int32_t end,
                   const std::string& name = "out.txt") {
    std::string path = dir() + "/" + name;
    {
      OpenFile file(path, O_WRONLY | O_CREAT | O_TRUNC);
      EXPECT_EQ(saver(kt, file.fd, start, end), 0);
    }
    return textOf(readFile(path));
  }
  bool overflowShown() const {
    return text(8, 4, 17) == "Buffer overfllow." &&
           text(9, 4, 28) == "Over fllow data was ignored.";
  }

  bool badRecordShown = false;  // "Bad record type." under the overflow lines, if any
  ShownReport report;

 private:
  void noteShown() { badRecordShown = text(overflowShown() ? 10 : 8, 4, 16) == "Bad record type."; }
};

// Bytes a load must leave at an address; {0xFF} for an address it must not touch.
struct Placed {
  std::int32_t address;
  Bytes bytes;
};

// A small file, the load's result, what it stored and showed, and the load range it set.
struct ReadCase {
  const char* name;
  std::string text;
  std::int32_t offset;
  int result;
  std::vector<Placed> placed;
  bool overflow;
  std::int32_t loadStart, loadEnd;  // 0, 0: nothing stored
};

template <std::size_t N>
void expectReads(Loader loader, const ReadCase (&cases)[N]) {
  for (const ReadCase& c : cases) {
    SCOPED_TRACE(c.name);
    RecordFileRig rig;
    EXPECT_EQ(rig.load(loader, c.text, c.offset), c.result);
    for (const Placed& p : c.placed)
      EXPECT_EQ(rig.contents(p.address, static_cast<std::int64_t>(p.bytes.size())), p.bytes)
          << std::hex << p.address;
    EXPECT_EQ(rig.badRecordShown, c.result == -2);
    EXPECT_EQ(rig.overflowShown(), c.overflow);
    EXPECT_EQ(rig.kt.store.LoadStart, c.loadStart);
    EXPECT_EQ(rig.kt.store.LoadEnd, c.loadEnd);
    EXPECT_EQ(rig.kt.store.WindowStart, 0);  // back where CurrentAddress is
  }
}

// The lines of a file as our writers end them.
inline std::string crlfLines(std::initializer_list<std::string> records) {
  std::string text;
  for (const std::string& r : records) text += r + "\r\n";
  return text;
}

// A range of a cleared buffer (every byte 0xFF) and the file a writer makes of it.
struct WriteCase {
  const char* name;
  std::int32_t start, end;
  std::string text;
};

template <std::size_t N>
void expectWrites(Saver saver, const WriteCase (&cases)[N]) {
  for (const WriteCase& c : cases) {
    SCOPED_TRACE(c.name);
    RecordFileRig rig;
    EXPECT_EQ(rig.save(saver, c.start, c.end), c.text);
    EXPECT_EQ(rig.kt.store.WindowStart, 0);  // back where CurrentAddress is
  }
}

}  // namespace kt7::test
