#include "files/record_writer.h"

#include <gtest/gtest.h>

#include "files/intel_hex.h"
#include "files/motorola.h"
#include "files/record_file_rig.h"
#include "files/save_file.h"

namespace kt7::test {
namespace {

struct Writer {
  const char* name;
  Saver save;
  FileFormat format;
};

const Writer kWriters[] = {{"Intel HEX", saveIntelHex, FileFormat::kIntelHex},
                           {"Motorola S", saveMotorola, FileFormat::kMotorola}};

// A full disk shows "Disk full." once and fails; the box stays for the caller to clear. The
// save dialog's writing step shows it: the writer itself draws nothing and waits for nothing,
// a failed write is its result alone.
TEST(RecordWriters, FullDiskShowsItsBoxAndFails) {
  for (const Writer& w : kWriters) {
    SCOPED_TRACE(w.name);
    RecordFileRig rig;
    OpenFile full("/dev/full", O_WRONLY);
    ASSERT_GE(full.fd, 0);
    const std::string before = rig.pc.console.dumpText();
    EXPECT_EQ(w.save(rig.kt, full.fd, 0, 0x3FFFF), kWriteFailed);
    EXPECT_EQ(rig.pc.console.dumpText(), before);

    rig.answerBoxes(1);
    EXPECT_EQ(saveByFormat(rig.kt, w.format, full.fd, 0, 0x3FFFF), -1);
    EXPECT_EQ(rig.boxMessages,
              std::vector<std::string>{std::string("Disk full.") + std::string(23, ' ')});
    EXPECT_TRUE(rig.keys().exhausted());
  }
}

TEST(RecordWriters, FailedExchangeEndsTheSave) {
  for (const Writer& w : kWriters) {
    SCOPED_TRACE(w.name);
    RecordFileRig rig;
    rig.failSpillTransfers(0, -1);
    rig.answerBoxes(1);
    std::string path = rig.dir() + "/out.txt";
    OpenFile file(path, O_WRONLY | O_CREAT | O_TRUNC);
    EXPECT_EQ(w.save(rig.kt, file.fd, 0xFFF0, 0x1000F), -1);
    EXPECT_EQ(rig.boxMessages, std::vector<std::string>{" Can not write on temporaly file."});
  }
}

// A whole 16 MiB buffer goes out and comes back through the work block, a window at a time.
TEST(RecordWriters, TheWholeBufferSurvivesARoundTrip) {
  struct Format {
    const char* name;
    Saver save;
    Loader load;
  };
  const Format kFormats[] = {{"Intel HEX", saveIntelHex, loadIntelHex},
                             {"Motorola S", saveMotorola, loadMotorola}};
  for (const Format& f : kFormats) {
    SCOPED_TRACE(f.name);
    RecordFileRig out;
    for (std::int32_t w = 0; w < 0x1000000; w += 0x10000) out.store(w, pattern(w, 0x10000));
    std::string path = out.dir() + "/whole.txt";
    {
      OpenFile file(path, O_WRONLY | O_CREAT | O_TRUNC);
      ASSERT_EQ(f.save(out.kt, file.fd, 0, 0xFFFFFF), 0);
    }
    RecordFileRig in;
    ASSERT_EQ(in.loadFile(f.load, path), 0);
    EXPECT_EQ(in.kt.store.LoadStart, 0);
    EXPECT_EQ(in.kt.store.LoadEnd, 0xFFFFFF);
    for (std::int32_t w = 0; w < 0x1000000; w += 0x10000)
      ASSERT_EQ(in.contents(w, 0x10000), pattern(w, 0x10000)) << std::hex << w;
  }
}

}  // namespace
}  // namespace kt7::test
