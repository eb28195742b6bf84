#include "catalogue/device_list.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <sstream>
#include <string>
#include <vector>

#include "catalogue/device_catalogue.h"

namespace kt7 {
namespace {

std::vector<std::string> split(const std::string& line, char separator) {
  std::vector<std::string> fields;
  std::stringstream in(line);
  std::string field;
  while (std::getline(in, field, separator)) fields.push_back(field);
  return fields;
}

std::vector<std::string> listedLines() {
  std::ostringstream out;
  printDeviceList(out);
  std::string text = out.str();
  EXPECT_FALSE(text.empty());
  EXPECT_EQ(text.back(), '\n');
  return split(text, '\n');
}

long hex(const std::string& text) {
  char* end = nullptr;
  long value = std::strtol(text.c_str(), &end, 16);
  EXPECT_EQ(*end, 0) << text;
  return value;
}

TEST(DeviceList, OneLinePerRecordWithoutTheEndRecord) {
  std::vector<std::string> lines = listedLines();
  ASSERT_EQ(lines.size(), 339u);
  for (int i = 0; i < 339; ++i) {
    SCOPED_TRACE(lines[i]);
    std::vector<std::string> f = split(lines[i], '\t');
    ASSERT_EQ(f.size(), 8u);
    const DeviceRecord& r = catalogueRecord(i);
    EXPECT_EQ(f[0], std::to_string(i));
    EXPECT_EQ(f[1], r.partName);
    EXPECT_EQ(hex(f[5]), r.makerId);
    EXPECT_EQ(hex(f[6]), r.deviceId);
    EXPECT_EQ(f[5].size(), 4u);
    EXPECT_EQ(f[6].size(), 4u);
  }
}

TEST(DeviceList, SizesAndWidthsAgreeWithTheCodes) {
  std::vector<std::string> lines = listedLines();
  ASSERT_EQ(lines.size(), 339u);
  for (int i = 0; i < 339; ++i) {
    SCOPED_TRACE(lines[i]);
    std::vector<std::string> f = split(lines[i], '\t');
    ASSERT_EQ(f.size(), 8u);
    long size = hex(f[2]);
    // A power of two from 2 KiB to 32 MiB.
    EXPECT_GE(size, 2048);
    EXPECT_LE(size, 32L << 20);
    EXPECT_EQ(size & (size - 1), 0);
    char digit = catalogueRecord(i).parameterCode[1];  // the size exponent
    EXPECT_EQ(size, 1024L << (digit <= '9' ? digit - '0' : digit - 'A' + 10));
    EXPECT_TRUE(f[3] == "8" || f[3] == "16");
    EXPECT_EQ(f[3] == "16", catalogueRecord(i).parameterCode[13] == 'w');
    EXPECT_TRUE(f[4] == "yes" || f[4] == "no");
  }
}

TEST(DeviceList, EveryListedRecordNamesItsRomTypeEntry) {
  std::vector<std::string> lines = listedLines();
  ASSERT_EQ(lines.size(), 339u);
  for (int i = 0; i < 339; ++i) {
    SCOPED_TRACE(lines[i]);
    std::vector<std::string> f = split(lines[i], '\t');
    ASSERT_EQ(f.size(), 8u);
    if (i >= 322) {
      EXPECT_EQ(f[7], "-");
      continue;
    }
    int entry = std::atoi(f[7].c_str());
    ASSERT_GE(entry, 1);
    ASSERT_LE(entry, 69);
    const RomTypeEntry& e = romTypeEntry(entry);
    EXPECT_GE(i, e.firstRecord);
    EXPECT_LT(i, e.firstRecord + e.count);
  }
}

TEST(DeviceList, KnownRecords) {
  std::vector<std::string> lines = listedLines();
  ASSERT_EQ(lines.size(), 339u);
  struct Case {
    int index;
    const char* line;
  };
  const Case cases[] = {
      {0, "0\tD2716\t800\t8\tno\t0089\t0000\t1"},
      {40, "40\tHN27C256HG\t8000\t8\tno\t0007\t0031\t9"},
      {96, "96\tD27C210\t20000\t16\tno\t0089\t11EE\t13"},
      {199, "199\tMX26C512A\t10000\t8\tyes\t00C2\t00D1\t32"},
      {267, "267\tMBM29F040\t80000\t8\tyes\t0004\t00A4\t47"},
      {271, "271\tMBM29F033\t400000\t8\tyes\t0004\t00D4\t50"},
  };
  for (const Case& c : cases) EXPECT_EQ(lines[c.index], c.line);
  EXPECT_TRUE(lines[338].starts_with("338\tMBM29DL324B\t"));
  EXPECT_TRUE(lines[338].ends_with("\t-"));
}

}  // namespace
}  // namespace kt7
