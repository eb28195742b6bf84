// The production options as the command line gives them, and the bytes a serial number puts
// into the buffer.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app/launch_options.h"
#include "production/serial_number.h"

namespace kt7 {
namespace {

// Puts the program's name first, as a real command line has it. The pointers refer to the strings
// in `words`, which must not be changed until the parser has returned.
LaunchOptions parse(std::vector<std::string> words) {
  std::vector<const char*> argv = {"kt7"};
  for (const std::string& w : words) argv.push_back(w.c_str());
  return parseLaunchOptions(static_cast<int>(argv.size()), argv.data());
}

TEST(ProductionOptions, AreTakenBeforeThePort) {
  // Given in capitals and expected back in small letters below, the form in which the hash is
  // kept.
  const std::string sha(64, 'A');
  LaunchOptions o = parse({"--report=r.json", "--hash", "--expect-sha256=" + sha, "--diff",
                           "--check-id", "--serial=100,1000,3,bcd", "--serial-file=s",
                           "--log=chips.csv", "--overwrite", "COM=2", "T=D27C256"});
  ASSERT_EQ(o.error, "");
  const ProductionOptions& p = o.production;
  EXPECT_EQ(p.reportFile, "r.json");
  EXPECT_TRUE(p.hash && p.diff && p.checkId && p.overwrite);
  EXPECT_EQ(p.expectSha256, std::string(64, 'a'));
  ASSERT_TRUE(p.serial);
  // "100" is taken as hexadecimal and "1000" as decimal, as in a job file.
  EXPECT_EQ(p.serial->address, 0x100);
  EXPECT_EQ(p.serial->first, 1000u);
  EXPECT_EQ(p.serial->width, 3);
  EXPECT_EQ(p.serial->format, SerialFormat::kBcd);
  EXPECT_EQ(p.serialFile, "s");
  EXPECT_EQ(p.logFile, "chips.csv");
  // Words that are not options are left for the program, in the order given.
  EXPECT_EQ(o.args, (std::vector<std::string>{"COM=2", "T=D27C256"}));

  LaunchOptions search = parse({"--list-devices=am29f*"});
  EXPECT_EQ(search.listPattern, "am29f*");
  EXPECT_EQ(parse({"--find-id=0100b0"}).findId, "0100b0");
}

// A value that cannot be right is refused before anything starts.
TEST(ProductionOptions, RefuseValuesThatCannotBeRight) {
  struct Case {
    std::vector<std::string> words;
    const char* error;  // a part of the message
  };
  // The serial rows sit at the limits. A number of 4 bytes at FFFFFD would end at 1000000, one
  // past the last address FFFFFF. The width may be 8 for the default format but 20 for ascii,
  // which is as many digits as the largest 64-bit number has. The hash rows try a wrong length on
  // both sides of 64 and a wrong letter at the right length.
  const Case cases[] = {
      {{"--report="}, "--report needs a value"},
      {{"--expect-sha256=abc"}, "64 hexadecimal digits"},
      {{"--expect-sha256=" + std::string(64, 'g')}, "64 hexadecimal digits"},
      {{"--serial=100"}, "ADDR,FIRST"},
      {{"--serial=XYZ,1"}, "ADDR must be"},
      {{"--serial=0,12a"}, "FIRST must be"},
      {{"--serial=0,1,9"}, "WIDTH must be 1 to 8"},
      {{"--serial=0,1,0"}, "WIDTH must be"},
      {{"--serial=0,1,21,ascii"}, "WIDTH must be 1 to 20"},
      {{"--serial=0,1,4,hex"}, "FORMAT must be"},
      {{"--serial=FFFFFE,1,4"}, "beyond the buffer"},
      {{"--serial=FFFFFD,1,4"}, "beyond the buffer"},  // one byte beyond
      {{"--serial=1000000,1,1"}, "at most FFFFFF"},
      {{"--expect-sha256=" + std::string(65, 'a')}, "64 hexadecimal digits"},
      {{"--serial-job=a b"}, "a name without blanks"},
      {{"--serial-reuse=all"}, "--serial-reuse takes \"failed\""},
      {{"--serial-reuse=failed"}, "--serial, which is not given"},
      {{"--image-sha256=a.hex", "T=D27C256"}, "takes no batch commands"},
      {{"--serial-file=s"}, "--serial, which is not given"},
      {{"--find-id=01B0"}, "six hexadecimal digits"},
      {{"--hash=yes"}, "unknown option --hash=yes"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.words[0]);
    EXPECT_NE(parse(c.words).error.find(c.error), std::string::npos) << parse(c.words).error;
  }
}

// A number that ends on the buffer's last byte is taken, wherever it begins.
TEST(ProductionOptions, TakeANumberThatEndsOnTheLastByte) {
  // The last address is start + width - 1: FFFFFC + 4 - 1 and FFFFEC + 20 - 1 (13 in hexadecimal)
  // both give FFFFFF. The last entry is the widest binary number at the buffer's start.
  for (const char* numbering : {"FFFFFF,1,1", "FFFFFC,1,4", "FFFFEC,1,20,ascii", "0,1,8"}) {
    SCOPED_TRACE(numbering);
    LaunchOptions o = parse({std::string("--serial=") + numbering});
    EXPECT_EQ(o.error, "");
    EXPECT_TRUE(o.production.serial.has_value());
  }
}

// Each format is tried with numbers that fit and, but for big-endian, with one just too large for
// its width.
TEST(SerialNumber, BytesInEachFormat) {
  struct Case {
    SerialFormat format;
    int width;
    std::uint64_t number;
    std::vector<std::uint8_t> bytes;  // empty: does not fit
  };
  // Two bytes hold up to FFFF in binary, so 10000 (hexadecimal) is refused, and up to 9999 in BCD,
  // with two digits a byte. ASCII takes one byte a digit, so 1000 does not fit in three. Shorter
  // numbers are filled with zeros in front. At width 8 every 64-bit number fits, and a limit made
  // by shifting a 64-bit value by 64 would be undefined.
  const Case cases[] = {
      {SerialFormat::kLe, 4, 0x12345678, {0x78, 0x56, 0x34, 0x12}},
      {SerialFormat::kBe, 4, 0x12345678, {0x12, 0x34, 0x56, 0x78}},
      {SerialFormat::kLe, 2, 0xFFFF, {0xFF, 0xFF}},
      {SerialFormat::kLe, 2, 0x10000, {}},
      {SerialFormat::kBe, 8, UINT64_MAX, std::vector<std::uint8_t>(8, 0xFF)},
      {SerialFormat::kBcd, 3, 123456, {0x12, 0x34, 0x56}},
      {SerialFormat::kBcd, 3, 42, {0x00, 0x00, 0x42}},
      {SerialFormat::kBcd, 2, 10000, {}},
      {SerialFormat::kAscii, 6, 1234, {'0', '0', '1', '2', '3', '4'}},
      {SerialFormat::kAscii, 3, 999, {'9', '9', '9'}},
      {SerialFormat::kAscii, 3, 1000, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.number) + " in " + std::to_string(c.width));
    // Address and first number are 0 because the number to encode is passed on its own; width and
    // format are what vary here.
    SerialNumbering numbering{0, 0, c.width, c.format};
    std::vector<std::uint8_t> bytes;
    std::string error;
    bool fits = encodeSerial(numbering, c.number, bytes, error);
    EXPECT_EQ(fits, !c.bytes.empty()) << error;
    // The bytes are compared only when the number fits; after a refusal the message is checked
    // instead.
    if (fits)
      EXPECT_EQ(bytes, c.bytes);
    else
      EXPECT_NE(error.find("does not fit"), std::string::npos);
  }
}

}  // namespace
}  // namespace kt7
