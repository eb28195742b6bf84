// Files made by the tools of today's machines, loaded as an operator would: objcopy's Intel HEX
// of a firmware ELF linked at 0x08000000 (made here with the compiler at hand), and srec_cat's
// Motorola S files with its defaults, under the names people give them. With --lenient-records
// a batch run in virtual time loads each and programs the chip with exactly what srec_cat reads
// from the file; without it the load goes as the system defines, and standard error says why.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

#include "harness/rig.h"

namespace kt7::test {
namespace {

using Bytes = std::vector<std::uint8_t>;

std::string slurp(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

// A directory of the test's own for the files; gone afterwards.
struct TempDirectory {
  TempDirectory() {
    char pattern[] = "/tmp/kt7-peer-XXXXXX";
    path = ::mkdtemp(pattern);
  }
  ~TempDirectory() {
    std::error_code ignored;
    std::filesystem::remove_all(path, ignored);
  }
  TempDirectory(const TempDirectory&) = delete;
  TempDirectory& operator=(const TempDirectory&) = delete;
  std::string path;
};

// Runs a shell command; false, with its error output as the failure, when it fails.
bool shell(const std::string& command, const std::string& dir) {
  const std::string errors = dir + "/tool-errors.txt";
  if (std::system((command + " 2>" + errors).c_str()) == 0) return true;
  ADD_FAILURE() << command << "\n" << slurp(errors);
  return false;
}

std::string replaced(std::string text, const std::string& word, const std::string& by) {
  for (std::size_t at; (at = text.find(word)) != std::string::npos;)
    text.replace(at, word.size(), by);
  return text;
}

// A firmware image: code at the entry point, a table after it, linked at 0x08000000 as every
// Cortex-M image is, so that its entry point lies far above 1 MiB.
bool makeFirmwareElf(const std::string& dir, const std::string& elf) {
  std::ofstream(dir + "/fw.cpp") << "extern \"C\" const unsigned char table[300] = {1, 2, 3, 0x55, "
                                    "0xAA};\n"
                                    "extern \"C\" [[noreturn]] void _start() { for (;;) {} }\n";
  return shell(std::string(KT7_CXX_COMPILER) +
                   " -x c++ -O1 -nostdlib -static -Wl,-Ttext-segment=0x08000000"
                   " -Wl,--build-id=none -o " +
                   elf + " " + dir + "/fw.cpp",
               dir);
}

// Bytes that differ from one address to the next.
void makeImage(const std::string& path, std::int64_t size) {
  std::string bytes;
  std::uint32_t x = 12345;
  for (std::int64_t i = 0; i < size; ++i) {
    x = x * 1103515245u + 12345u;
    bytes += static_cast<char>(x >> 16);
  }
  std::ofstream(path, std::ios::binary) << bytes;
}

// The number of the first line that begins with `prefix`, and of the lines that begin with one
// of the data record marks.
int lineOf(const std::string& text, const std::string& prefix) {
  std::istringstream lines(text);
  int n = 0;
  for (std::string line; std::getline(lines, line);) {
    ++n;
    if (line.starts_with(prefix)) return n;
  }
  return 0;
}
int dataRecords(const std::string& text) {
  std::istringstream lines(text);
  int n = 0;
  for (std::string line; std::getline(lines, line);)
    n += line.starts_with("S1") || line.starts_with("S2") || line.starts_with("S3");
  return n;
}

// One name for the file, and how a load without the option goes: the exit code of the batch
// and the reason on standard error (PATH, LINE and DATA stand for the file's path, the line of
// the record named and the number of its data records).
struct Named {
  const char* file;
  int exitCode;
  const char* reason;
};

struct PeerFile {
  const char* name;
  std::int64_t imageSize;  // 0: the firmware ELF
  std::string make;        // IN and OUT stand for the source and the file
  const char* srecCatFormat;
  const char* offset;  // the load offset, in the batch word's hexadecimal
  const char* record;  // the line that LINE names begins with this
  const char* chip;
  std::uint32_t chipSize;
  std::vector<Named> names;
};

const char* const kStartRecord =
    "kt7: PATH: record type 05 at line LINE; --lenient-records skips start and count records\n";
const char* const kNoEndRecord = "kt7: PATH has no end record; its DATA records were loaded\n";
const char* const kAsBinaryS =
    "kt7: PATH was loaded as binary: its name ends in .s19; --lenient-records reads it as "
    "Motorola S\n";

const PeerFile kPeerFiles[] = {
    {"objcopy's Intel HEX of a firmware ELF",
     0,
     "objcopy -O ihex IN OUT",
     "-intel",
     "-8000000",
     ":04000005",
     "D27C256",
     0x8000,
     {{"fw.hex", 3, kStartRecord},
      {"fw.ihx", 0,
       "kt7: PATH was loaded as binary: its name ends in .ihx; --lenient-records reads it as "
       "Intel HEX\n"}}},
    {"srec_cat's Motorola S, a count record and no termination record",
     20000,
     "srec_cat IN -binary -o OUT -motorola",
     "-motorola",
     "",
     "",
     "D27C256",
     0x8000,
     {{"image.s", 3, kNoEndRecord}, {"image.s19", 0, kAsBinaryS}}},
    {"srec_cat's Motorola S above 64 KiB",
     100000,
     "srec_cat IN -binary -o OUT -motorola",
     "-motorola",
     "100",
     "",
     "D27C100",
     0x20000,
     {{"image.S", 3, kNoEndRecord},
      {"image.srec", 0,
       "kt7: PATH was loaded as binary: its name ends in .srec; --lenient-records reads it as "
       "Motorola S\n"}}},
    {"srec_cat's Motorola S of more than 65,535 records, counted by S6",
     70000,
     "srec_cat IN -binary -o OUT -motorola -Output_Block_Size 1",
     "-motorola",
     "",
     "S6",
     "D27C100",
     0x20000,
     {{"count.mot", 3,
       "kt7: PATH: record type S6 at line LINE; --lenient-records skips start and count "
       "records\n"}}},
};

// A batch run of the program against a simulated chip, with or without the option.
struct Programmed {
  int exitCode;
  Bytes chip;
  std::string errors;
};

Programmed program(const PeerFile& f, const std::string& path, bool lenient) {
  Rig rig(std::string("chip=") + f.chip);
  rig.options.lenientRecords = lenient;
  std::string load = "L=" + path;
  if (*f.offset != 0) load += std::string(",") + f.offset;
  const int exitCode = rig.run({std::string("T=") + f.chip, load, "W", "V", "Q"}).exitCode;
  const auto contents = rig.programmer().chip().contents();
  return {exitCode, Bytes(contents.begin(), contents.end()), rig.errorOutput()};
}

TEST(PeerFiles, LoadAndProgramAsSrecCatReadsThem) {
  for (const PeerFile& f : kPeerFiles) {
    SCOPED_TRACE(f.name);
    const TempDirectory work;
    const std::string& dir = work.path;
    const std::string source = dir + (f.imageSize == 0 ? "/fw.elf" : "/image.bin");
    if (f.imageSize == 0) {
      ASSERT_TRUE(makeFirmwareElf(dir, source));
    } else {
      makeImage(source, f.imageSize);
    }
    const std::string made = dir + "/made.txt";
    ASSERT_TRUE(shell(replaced(replaced(f.make, "IN", source), "OUT", made), dir));
    const std::string text = slurp(made);

    // What srec_cat reads from the file, where the load puts it, over a blank chip.
    const std::string reference = dir + "/reference.bin";
    const std::string offset = *f.offset == '-' ? std::string("-0x") + (f.offset + 1)
                               : *f.offset != 0 ? std::string("0x") + f.offset
                                                : "0";
    char fill[64];
    std::snprintf(fill, sizeof fill, " -fill 0xFF 0 0x%X", f.chipSize);
    ASSERT_TRUE(shell("srec_cat " + made + " " + f.srecCatFormat + " -offset " + offset + fill +
                          " -o " + reference + " -binary",
                      dir));
    const std::string expected = slurp(reference);
    ASSERT_EQ(expected.size(), f.chipSize);
    ASSERT_NE(expected, std::string(f.chipSize, '\xFF'));

    for (const Named& n : f.names) {
      SCOPED_TRACE(n.file);
      const std::string path = dir + "/" + n.file;
      std::ofstream(path, std::ios::binary) << text;

      const Programmed lenient = program(f, path, true);
      EXPECT_EQ(lenient.exitCode, 0);
      const Bytes wanted(expected.begin(), expected.end());
      const auto differ = std::mismatch(lenient.chip.begin(), lenient.chip.end(), wanted.begin());
      EXPECT_TRUE(differ.first == lenient.chip.end())
          << "the chip differs from srec_cat's reading at "
          << (differ.first - lenient.chip.begin());
      EXPECT_EQ(lenient.errors, "");

      const Programmed strict = program(f, path, false);
      EXPECT_EQ(strict.exitCode, n.exitCode);
      std::string reason = replaced(n.reason, "PATH", path);
      if (*f.record != 0) reason = replaced(reason, "LINE", std::to_string(lineOf(text, f.record)));
      reason = replaced(reason, "DATA", std::to_string(dataRecords(text)));
      EXPECT_EQ(strict.errors, reason);
      // The record load stops before the chip is written; the binary load writes the text.
      if (n.exitCode == 3) {
        EXPECT_EQ(strict.chip, Bytes(f.chipSize, 0xFF));
      } else {
        // An image has no addresses to shift down: a negative offset loads it at 0.
        const auto at = std::max<long>(std::strtol(f.offset, nullptr, 16), 0);
        EXPECT_EQ(std::string(strict.chip.begin() + at, strict.chip.begin() + at + 16),
                  text.substr(0, 16));
      }
    }
  }
}

}  // namespace
}  // namespace kt7::test
