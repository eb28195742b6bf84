// The whole catalogue, every byte of every field, against the dump kept beside this test. The
// menu, the scans and the operator's files (copy_index) find records by index, so a record that
// moves or changes in any byte is a fault unless the dump is changed with it on purpose.
#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>

#include "catalogue/device_catalogue.h"

namespace kt7 {
namespace {

const std::string kDumpFile = std::string(KT7_SOURCE_DIR) + "/tests/catalogue/catalogue_dump.txt";

// Every byte of a field: text as it is, "\" as "\\", any other byte as \xNN, and the run of
// zero bytes that ends the field as "\0*N".
template <std::size_t N>
std::string bytesOf(const char (&field)[N]) {
  std::size_t end = N;
  while (end > 0 && field[end - 1] == 0) --end;
  std::string out;
  for (std::size_t i = 0; i < end; ++i) {
    const unsigned char c = static_cast<unsigned char>(field[i]);
    if (c == '\\') {
      out += "\\\\";
    } else if (c >= 0x20 && c < 0x7F) {
      out += static_cast<char>(c);
    } else {
      char escaped[8];
      std::snprintf(escaped, sizeof escaped, "\\x%02X", c);
      out += escaped;
    }
  }
  return out + "\\0*" + std::to_string(N - end);
}

std::string dumpOf(const std::string& index, const DeviceRecord& r) {
  char ids[32];
  std::snprintf(ids, sizeof ids, "%04X\t%04X", r.makerId, r.deviceId);
  return index + "\t" + ids + "\t" + bytesOf(r.partName) + "\t" + bytesOf(r.algorithmLine) + "\t" +
         bytesOf(r.parameterCode) + "\n";
}

std::string catalogueDump() {
  std::string dump;
  for (int i = 0; i < kCatalogueSize; ++i) dump += dumpOf(std::to_string(i), catalogueRecord(i));
  dump += dumpOf("default", defaultDevice());
  for (int entry = 0; entry < kRomTypeCount; ++entry) {
    const RomTypeEntry& e = romTypeEntry(entry);
    dump += "rom type " + std::to_string(entry) + "\t" + e.text + "\t" +
            std::to_string(e.firstRecord) + "\t" + std::to_string(e.count) + "\t" +
            (e.direct ? "direct" : "list") + "\n";
  }
  return dump;
}

std::string slurp(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

TEST(CatalogueDump, EveryRecordKeepsItsIndexAndEveryByte) {
  const std::string kept = slurp(kDumpFile);
  ASSERT_FALSE(kept.empty()) << kDumpFile;
  const std::string now = catalogueDump();
  // A table changed on purpose takes the new dump, once its difference is the one intended.
  const std::string written = std::string(KT7_BUILD_DIR) + "/catalogue_dump.now.txt";
  if (now != kept) std::ofstream(written, std::ios::binary) << now;
  SCOPED_TRACE("the catalogue as it is now: " + written);
  // Line by line first, so that a difference names its record.
  std::istringstream keptLines(kept), nowLines(now);
  std::string keptLine, nowLine;
  int line = 0;
  while (std::getline(keptLines, keptLine)) {
    ++line;
    ASSERT_TRUE(std::getline(nowLines, nowLine)) << "the catalogue ends before line " << line;
    ASSERT_EQ(nowLine, keptLine) << "line " << line << " of " << kDumpFile;
  }
  EXPECT_FALSE(std::getline(nowLines, nowLine)) << "the catalogue goes on: " << nowLine;
  EXPECT_EQ(now, kept);
}

// The dump's own rule: a byte anywhere in a field, even after its text, shows.
TEST(CatalogueDump, ShowsEveryByteOfAField) {
  struct Case {
    const char* name;
    char field[8];
    const char* shown;
  };
  const Case cases[] = {
      {"text and its zeros", {'A', 'B'}, "AB\\0*6"},
      {"a byte after the terminator", {'A', 0, 'C'}, "A\\x00C\\0*5"},
      {"a full field", {'1', '2', '3', '4', '5', '6', '7', '8'}, "12345678\\0*0"},
      {"a control byte and a backslash", {'\t', '\\'}, "\\x09\\\\\\0*6"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(bytesOf(c.field), c.shown);
  }
}

}  // namespace
}  // namespace kt7
