#include "files/dos_names.h"

#include <gtest/gtest.h>

namespace kt7::test {
namespace {

struct MatchCase {
  const char* pattern;
  const char* name;
  bool matches;
};

const MatchCase kMatches[] = {
    {"*.*", "IMG.HEX", true},
    {"*.*", "README", true},
    {"*.*", ".", true},
    {"*.*", "..", true},
    {"*.HEX", "img.hex", true},
    {"*.hex", "IMG.HEX", true},
    {"*.HEX", "img.bin", false},
    {"*.HEX", "img.hex.bak", false},
    {"?.BIN", "a.bin", true},
    {"?.BIN", "ab.bin", false},
    {"?.BIN", ".bin", false},
    {"IMG?.*", "img2.s", true},
    {"IMG?.*", "img.s", false},
    {"*", "anything at all", true},
    {"A*B*C", "aXXbYYc", true},
    {"A*B*C", "aXXbYYcd", false},
    {"DATA.HEX", "data.hex", true},
    {"DATA.HEX", "data.he", false},
    {"**.S", "x.s", true},
    {"", "", true},
    {"", "x", false},
};

TEST(DosNames, MatchLikeDosWithoutRegardToCase) {
  for (const MatchCase& c : kMatches) {
    SCOPED_TRACE(std::string(c.pattern) + " against " + c.name);
    EXPECT_EQ(matchesPattern(c.pattern, c.name), c.matches);
  }
}

TEST(DosNames, BothSlashesSeparateDirectories) {
  EXPECT_EQ(hostPath("\\DATA\\IMG.HEX"), "/DATA/IMG.HEX");
  EXPECT_EQ(hostPath("sub/dir\\x.bin"), "sub/dir/x.bin");
  EXPECT_EQ(baseName("\\DATA\\IMG.HEX"), "IMG.HEX");
  EXPECT_EQ(baseName("sub/x.bin"), "x.bin");
  EXPECT_EQ(baseName("x.bin"), "x.bin");
  EXPECT_EQ(baseName("sub\\"), "");

  struct Split {
    const char* pattern;
    const char* directory;
    const char* filePart;
  };
  const Split kSplits[] = {
      {"*.HEX", "", "*.HEX"},
      {"\\DATA\\*.HEX", "\\DATA", "*.HEX"},
      {"/DATA/*.HEX", "/DATA", "*.HEX"},
      {"\\*.*", "\\", "*.*"},
      {"SUB/X.BIN", "SUB", "X.BIN"},
      {"a\\b/c.s", "a\\b", "c.s"},
  };
  for (const Split& s : kSplits) {
    SCOPED_TRACE(s.pattern);
    PatternParts parts = splitPattern(s.pattern);
    EXPECT_EQ(parts.directory, s.directory);
    EXPECT_EQ(parts.filePart, s.filePart);
  }
}

TEST(DosNames, DriveLettersAndHiddenNames) {
  EXPECT_TRUE(beginsWithDrive("A:"));
  EXPECT_TRUE(beginsWithDrive("c:\\DATA\\X.HEX"));
  EXPECT_FALSE(beginsWithDrive("AB:"));
  EXPECT_FALSE(beginsWithDrive("1:"));
  EXPECT_FALSE(beginsWithDrive("A"));
  EXPECT_TRUE(isHiddenName(".git"));
  EXPECT_TRUE(isHiddenName("..."));
  EXPECT_FALSE(isHiddenName("."));
  EXPECT_FALSE(isHiddenName(".."));
  EXPECT_FALSE(isHiddenName("a.hex"));
  EXPECT_TRUE(hasWildcards("*.HEX"));
  EXPECT_TRUE(hasWildcards("IMG?.BIN"));
  EXPECT_FALSE(hasWildcards("IMG.BIN"));
}

TEST(DosNames, TheEndingChoosesTheFormat) {
  struct Ending {
    const char* name;
    FileFormat format;
  };
  const Ending kEndings[] = {
      {"IMG.HEX", FileFormat::kIntelHex},  {"img.hex", FileFormat::kIntelHex},
      {"PROG.S", FileFormat::kMotorola},   {"prog.s", FileFormat::kMotorola},
      {"PROG.mot", FileFormat::kMotorola}, {"PROG.BIN", FileFormat::kBinary},
      {"HEX", FileFormat::kBinary},        {"PROG.SS", FileFormat::kBinary},
      {"a.hex.bin", FileFormat::kBinary},  {"DIR.HEX\\IMG", FileFormat::kBinary},
  };
  for (const Ending& e : kEndings) {
    SCOPED_TRACE(e.name);
    EXPECT_EQ(formatOfName(e.name), e.format);
    EXPECT_EQ(formatOfName(e.name, true), e.format);  // the lenient rules keep these
    EXPECT_EQ(lenientEnding(e.name), "");
  }
}

// The endings of today's tools select a record format only under the lenient rules; otherwise
// the name is a binary image, and the ending is there for the reason on standard error.
TEST(DosNames, TodaysEndingsChooseTheFormatWhenLenient) {
  struct Ending {
    const char* name;
    FileFormat format;
    const char* ending;
  };
  const Ending kEndings[] = {
      {"image.s19", FileFormat::kMotorola, ".s19"},
      {"IMAGE.S28", FileFormat::kMotorola, ".S28"},
      {"image.s37", FileFormat::kMotorola, ".s37"},
      {"image.SRec", FileFormat::kMotorola, ".SRec"},
      {"image.sx", FileFormat::kMotorola, ".sx"},
      {"fw.ihex", FileFormat::kIntelHex, ".ihex"},
      {"FW.IHX", FileFormat::kIntelHex, ".IHX"},
      {"image.s20", FileFormat::kBinary, ""},
      {"s19", FileFormat::kBinary, ""},
      {"image.s19.bin", FileFormat::kBinary, ""},
  };
  for (const Ending& e : kEndings) {
    SCOPED_TRACE(e.name);
    EXPECT_EQ(formatOfName(e.name), FileFormat::kBinary);
    EXPECT_EQ(formatOfName(e.name, true), e.format);
    EXPECT_EQ(lenientEnding(e.name), e.ending);
  }
}

}  // namespace
}  // namespace kt7::test
