#include "files/binary_file.h"

#include <fcntl.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "buffer/buffer_rig.h"
#include "buffer/buffer_store.h"
#include "core/kt7.h"
#include "files/save_file.h"
#include "platform/console/key_codes.h"

namespace kt7::test {
namespace {

using Bytes = std::vector<std::uint8_t>;

// An open file that closes itself.
struct OpenFile {
  int fd;
  explicit OpenFile(const std::string& path, int flags = O_RDONLY)
      : fd(::open(path.c_str(), flags)) {}
  ~OpenFile() {
    if (fd >= 0) ::close(fd);
  }
};

struct LoadCase {
  const char* name;
  std::int64_t size;
  std::int32_t address;
  std::int32_t bufferTop;
};

const LoadCase kLoads[] = {
    {"an empty file", 0, 0, 0xFFFF},
    {"a window exactly", 0x10000, 0, 0xFFFF},
    {"one byte into the next window", 0x10001, 0, 0x1FFFF},
    {"one byte before a window boundary, four after", 5, 0xFFFF, 0x1FFFF},
    {"three windows from inside the second", 0x20000, 0x18000, 0x3FFFF},
};

TEST(LoadBinary, StoresTheFileFromTheLoadAddress) {
  for (const LoadCase& c : kLoads) {
    SCOPED_TRACE(c.name);
    BufferRigOn<Kt7> rig;
    Bytes data = pattern(0x777, c.size);
    OpenFile file(rig.makeFile("image.bin", data));
    std::int32_t count = -1;
    ASSERT_EQ(loadBinary(rig.kt, file.fd, c.address, count), 0);
    EXPECT_EQ(count, c.size);
    EXPECT_EQ(rig.kt.store.BufferTop, c.bufferTop);
    EXPECT_EQ(rig.kt.store.WindowStart, 0);  // back where CurrentAddress is
    EXPECT_EQ(rig.contents(c.address, c.size), data);
    EXPECT_EQ(rig.contents(c.address - 1, 1), Bytes{0xFF});
    EXPECT_EQ(rig.contents(c.address + c.size, 1), Bytes{0xFF});
  }
}

// The buffer ends at 0xFFFFFF: a file is stored from the load address up to it and no further,
// whatever the address and however long the file, and one byte more is read only to learn that
// the file went on. A source without end ends there too, and the spill file never grows past
// the buffer.
TEST(LoadBinary, StoresUpToTheBuffersEndAndNoFurther) {
  struct Case {
    const char* name;
    const char* device;  // a device to read instead of a file of `size` bytes
    std::int64_t size;
    std::int32_t address;
    std::int32_t count;  // bytes stored
    bool ignored;        // the file went on past the buffer's end
  };
  const Case kCases[] = {
      {"five bytes, all five fit", nullptr, 5, 0xFFFFFB, 5, false},
      {"five bytes, four fit", nullptr, 5, 0xFFFFFC, 4, true},
      {"five bytes at the buffer's last byte, one fits", nullptr, 5, 0xFFFFFF, 1, true},
      {"one byte at the buffer's last byte", nullptr, 1, 0xFFFFFF, 1, false},
      {"five bytes at the buffer's end", nullptr, 5, 0x1000000, 0, true},
      {"five bytes near 2 GiB", nullptr, 5, 0x7FFFFFFC, 0, true},
      {"an empty file beyond the buffer", nullptr, 0, 0x1000000, 0, false},
      {"the whole buffer exactly", nullptr, 0x1000000, 0, 0x1000000, false},
      {"a 20 MB file", nullptr, 20'000'000, 0, 0x1000000, true},
      {"/dev/zero from 0", "/dev/zero", 0, 0, 0x1000000, true},
      {"/dev/urandom from the middle", "/dev/urandom", 0, 0x800001, 0x7FFFFF, true},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    BufferRigOn<Kt7> rig;
    const Bytes data = pattern(0x777, c.size);
    OpenFile file(c.device != nullptr ? std::string(c.device) : rig.makeFile("image.bin", data));
    ASSERT_GE(file.fd, 0);
    std::int32_t count = -1;
    bool ignored = !c.ignored;
    ASSERT_EQ(loadBinary(rig.kt, file.fd, c.address, count, ignored), 0);
    EXPECT_EQ(count, c.count);
    EXPECT_EQ(ignored, c.ignored);
    EXPECT_LE(rig.spillSize(), 0x1000000);
    EXPECT_LE(rig.kt.store.BufferTop, 0xFFFFFF);
    EXPECT_EQ(rig.kt.store.WindowStart, 0);  // back where CurrentAddress is
    if (c.count == 0) {
      EXPECT_EQ(rig.contents(0xFFFFF0, 16), Bytes(16, 0xFF));
      continue;
    }
    // The first and the last bytes stored, and the blank one before them.
    if (c.address > 0) {
      EXPECT_EQ(rig.contents(c.address - 1, 1), Bytes{0xFF});
    }
    if (c.device == nullptr) {
      const std::int64_t tail = std::min<std::int64_t>(c.count, 16);
      EXPECT_EQ(rig.contents(c.address, tail), Bytes(data.begin(), data.begin() + tail));
      EXPECT_EQ(rig.contents(0x1000000 - tail, tail),
                Bytes(data.begin() + c.count - tail, data.begin() + c.count));
    } else if (std::string(c.device) == "/dev/zero") {
      EXPECT_EQ(rig.contents(0xFFFFF0, 16), Bytes(16, 0));
    }
  }
}

// A read error ends the load as a failure, and the operator is told why.
TEST(LoadBinary, ReadErrorIsAFailureWithItsReason) {
  BufferRigOn<Kt7> rig;
  OpenFile directory(rig.dir(), O_RDONLY | O_DIRECTORY);
  rig.keys().call([&] {
    EXPECT_EQ(rig.text(5, 10, 23), " Can not read the file.");
    EXPECT_EQ(rig.text(6, 10, 15), " Is a directory");
    EXPECT_EQ(rig.text(7, 10, 15), " Press any key.");
    EXPECT_EQ(rig.cell(4, 8).attr, 0x30);
    EXPECT_EQ(rig.cell(8, 47).attr, 0x30);
  });
  rig.keys().key(0x1C0D);
  std::int32_t count = -1;
  EXPECT_EQ(loadBinary(rig.kt, directory.fd, 0x100, count), -1);
  EXPECT_TRUE(rig.keys().exhausted());
  EXPECT_EQ(count, 0);
  EXPECT_EQ(rig.contents(0, 0x200), Bytes(0x200, 0xFF));
}

TEST(LoadBinary, FailedExchangeEndsTheLoad) {
  BufferRigOn<Kt7> rig;
  OpenFile file(rig.makeFile("image.bin", pattern(0, 0x100)));
  rig.failSpillTransfers(0, -1);
  rig.answerBoxes(1);
  std::int32_t count = -1;
  EXPECT_EQ(loadBinary(rig.kt, file.fd, 0x20000, count), -1);
  EXPECT_EQ(count, 0);
  EXPECT_EQ(rig.boxMessages.size(), 1u);
}

struct SaveCase {
  const char* name;
  std::int32_t start, end;
};

const SaveCase kSaves[] = {
    {"a window's length over a boundary", 0x100, 0x100FF},
    {"one byte", 0x1234, 0x1234},
    {"three windows", 0x8000, 0x37FFF},
};

TEST(SaveBinary, WritesTheRange) {
  for (const SaveCase& c : kSaves) {
    SCOPED_TRACE(c.name);
    BufferRigOn<Kt7> rig;
    rig.store(0, pattern(0, 0x40000));
    std::string path = rig.dir() + "/out.bin";
    {
      OpenFile file(path, O_WRONLY | O_CREAT | O_TRUNC);
      ASSERT_EQ(saveBinary(rig.kt, file.fd, c.start, c.end), 0);
    }
    EXPECT_EQ(rig.readFile(path), pattern(c.start, std::int64_t{c.end} - c.start + 1));
  }
}

TEST(SaveBinary, FullDiskShowsItsBoxAndFails) {
  BufferRigOn<Kt7> rig;
  OpenFile full("/dev/full", O_WRONLY);
  ASSERT_GE(full.fd, 0);
  // saveBinary itself draws nothing and waits for nothing.
  const std::string before = rig.pc.console.dumpText();
  EXPECT_EQ(saveBinary(rig.kt, full.fd, 0, 0xFFFF), kWriteFailed);
  EXPECT_EQ(rig.pc.console.dumpText(), before);
  rig.keys().call([&] {
    EXPECT_EQ(rig.text(5, 10, 10), "Disk full.");
    EXPECT_EQ(rig.text(6, 10, 14), "Press any key.");
    EXPECT_EQ(rig.cell(4, 8).attr, 0x30);
    EXPECT_EQ(rig.cell(7, 41).attr, 0x30);
    EXPECT_EQ(rig.cell(5, 41).attr, 0x30);
  });
  rig.keys().key(kKeyEnter);
  // The save dialog's writing step shows the box; saveBinary only says that the write failed.
  EXPECT_EQ(saveByFormat(rig.kt, FileFormat::kBinary, full.fd, 0, 0xFFFF), -1);
  EXPECT_TRUE(rig.keys().exhausted());
  EXPECT_EQ(rig.text(5, 10, 10), "Disk full.");  // the caller clears the box
}

}  // namespace
}  // namespace kt7::test
