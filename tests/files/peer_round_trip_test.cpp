// Our record files against the field's own tools (srecord's srec_cat and srec_cmp, binutils'
// objcopy): what we write they read as the same bytes at the same addresses, what they write we
// load as the same bytes, and every such file survives our load, save and load again.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "files/intel_hex.h"
#include "files/motorola.h"
#include "files/record_file_rig.h"

namespace kt7::test {
namespace {

struct Span {
  const char* name;
  std::int32_t start;
  std::int32_t size;
  std::int32_t end() const { return start + size - 1; }
};

const Span kSpans[] = {
    {"below 64 KiB", 0x1000, 0x3000},
    {"across a 64 KiB boundary", 0xF000, 0x12000},
    {"across 1 MiB", 0xF8000, 0x10001},
    {"up to the 16 MiB top", 0xFF8000, 0x8000},
};

struct Format {
  const char* name;
  Loader load;
  Saver save;
  const char* peerName;  // srec_cat's and objcopy's name of the format
  const char* objcopyName;
};

const Format kIntel = {"Intel HEX", loadIntelHex, saveIntelHex, "-intel", "ihex"};
const Format kMotorola = {"Motorola S", loadMotorola, saveMotorola, "-motorola", "srec"};

// Runs a shell command; its exit status, its error output kept for the failure message.
int run(const std::string& command, const std::string& dir) {
  std::string full = command + " 2>" + dir + "/peer-errors.txt";
  int status = std::system(full.c_str());
  if (status != 0) {
    RecordFileRig reader;
    ADD_FAILURE() << command << "\n" << textOf(reader.readFile(dir + "/peer-errors.txt"));
  }
  return status;
}

std::string hex(std::int64_t value) {
  char text[16];
  std::snprintf(text, sizeof text, "0x%llX", static_cast<long long>(value));
  return text;
}

// Loads `path` and checks that the buffer holds the span's pattern and nothing around it, and
// that the file comes back the same through our writer and reader.
void expectLoadsAsTheSpan(const Format& f, const Span& s, const std::string& path, int result) {
  RecordFileRig rig;
  ASSERT_EQ(rig.loadFile(f.load, path), result);
  EXPECT_EQ(rig.contents(s.start, s.size), pattern(s.start, s.size));
  EXPECT_EQ(rig.contents(s.start - 1, 1), Bytes{0xFF});
  EXPECT_EQ(rig.contents(s.end() + 1, 1), Bytes{0xFF});
  EXPECT_EQ(rig.kt.store.LoadStart, s.start);
  EXPECT_EQ(rig.kt.store.LoadEnd, s.end());

  std::string again = rig.dir() + "/again.txt";
  {
    OpenFile file(again, O_WRONLY | O_CREAT | O_TRUNC);
    ASSERT_EQ(f.save(rig.kt, file.fd, rig.kt.store.LoadStart, rig.kt.store.LoadEnd), 0);
  }
  RecordFileRig back;
  ASSERT_EQ(back.loadFile(f.load, again), 0);
  EXPECT_EQ(back.contents(s.start - 1, s.size + 2), rig.contents(s.start - 1, s.size + 2));
}

TEST(PeerRoundTrip, PeersReadWhatWeWrite) {
  for (const Format* f : {&kIntel, &kMotorola}) {
    for (const Span& s : kSpans) {
      SCOPED_TRACE(std::string(f->name) + ", " + s.name);
      RecordFileRig rig;
      rig.store(s.start, pattern(s.start, s.size));
      std::string ours = rig.dir() + "/ours.txt";
      rig.save(f->save, s.start, s.end(), "ours.txt");
      std::string image = rig.makeFile("image.bin", pattern(s.start, s.size));
      EXPECT_EQ(run("srec_cmp " + ours + " " + f->peerName + " " + image + " -binary -offset " +
                        hex(s.start),
                    rig.dir()),
                0);
      std::string flat = rig.dir() + "/flat.bin";
      ASSERT_EQ(run(std::string("objcopy -I ") + f->objcopyName + " -O binary " + ours + " " + flat,
                    rig.dir()),
                0);
      EXPECT_EQ(rig.readFile(flat), pattern(s.start, s.size));  // from the lowest address on
    }
  }
}

struct PeerWriter {
  const char* name;
  const Format* format;
  std::string command;  // IMAGE, OUT and START stand for the image, the file and the start
  std::int32_t below;   // only for spans that end below this address
  int result;           // of our load
};

const PeerWriter kPeerWriters[] = {
    {"srec_cat, 32-byte records, linear addresses", &kIntel,
     "srec_cat IMAGE -binary -offset START -o OUT -intel", 0x1000000, 0},
    {"srec_cat, 16-byte records, carriage returns", &kIntel,
     "srec_cat IMAGE -binary -offset START -o OUT -intel -Output_Block_Size 16 -CRLF", 0x1000000,
     0},
    {"srec_cat, segment addresses", &kIntel,
     "srec_cat IMAGE -binary -offset START -o OUT -intel -address-length=3", 0x100000, 0},
    {"objcopy", &kIntel, "objcopy -I binary -O ihex --change-section-address .data=START IMAGE OUT",
     0x1000000, 0},
    // Without a start address srec_cat ends an S file with its count record and no termination
    // record: the data loads, and the load reports the missing end as any such file.
    {"srec_cat, shortest addresses, no termination record", &kMotorola,
     "srec_cat IMAGE -binary -offset START -o OUT -motorola", 0x1000000, -1},
    {"srec_cat, shortest addresses", &kMotorola,
     "srec_cat IMAGE -binary -offset START -o OUT -motorola -Execution_Start_Address 0", 0x1000000,
     0},
    {"srec_cat, S3, 16-byte records, carriage returns", &kMotorola,
     "srec_cat IMAGE -binary -offset START -o OUT -motorola -address-length=4 "
     "-Output_Block_Size 16 -CRLF -Execution_Start_Address 0",
     0x1000000, 0},
    {"objcopy", &kMotorola,
     "objcopy -I binary -O srec --change-section-address .data=START IMAGE OUT", 0x1000000, 0},
    {"objcopy, S3, 32-byte records", &kMotorola,
     "objcopy -I binary -O srec --srec-forceS3 --srec-len 32 --change-section-address "
     ".data=START IMAGE OUT",
     0x1000000, 0},
};

std::string replaced(std::string text, const std::string& word, const std::string& by) {
  for (std::size_t at; (at = text.find(word)) != std::string::npos;)
    text.replace(at, word.size(), by);
  return text;
}

TEST(PeerRoundTrip, WeLoadWhatPeersWrite) {
  for (const PeerWriter& w : kPeerWriters) {
    for (const Span& s : kSpans) {
      if (s.end() >= w.below) continue;
      SCOPED_TRACE(std::string(w.format->name) + ", " + w.name + ", " + s.name);
      RecordFileRig rig;
      std::string image = rig.makeFile("image.bin", pattern(s.start, s.size));
      std::string out = rig.dir() + "/peer.txt";
      std::string command = replaced(replaced(replaced(w.command, "IMAGE", image), "OUT", out),
                                     "START", hex(s.start));
      ASSERT_EQ(run(command, rig.dir()), 0);
      expectLoadsAsTheSpan(*w.format, s, out, w.result);
    }
  }
}

}  // namespace
}  // namespace kt7::test
