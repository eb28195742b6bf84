// The log of chips: CSV that a spreadsheet reads back field for field, whatever a port or part
// name holds, a header on a new file only.
#include "production/production_log.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

namespace kt7 {
namespace {

TEST(ChipLog, QuotesWhatCsvWouldMisread) {
  struct Case {
    const char* text;
    const char* field;
  };
  const Case cases[] = {
      {"/dev/ttyUSB0", "/dev/ttyUSB0"},
      {"sim:chip=D27C256,fw=40", "\"sim:chip=D27C256,fw=40\""},
      {"a \"quoted\" name", "\"a \"\"quoted\"\" name\""},
      {"two\nlines", "\"two\nlines\""},
      {"", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(csvField(c.text), c.field);
  }
}

TEST(ChipLog, AppendsLinesUnderOneHeader) {
  char pattern[] = "/tmp/kt7-log-XXXXXX";
  const std::string dir = mkdtemp(pattern);
  const std::string path = dir + "/chips.csv";
  ChipLogLine line{1700000000, "sim:a,\"b\"", "D27C256", "41", "ab", "failed", "V: NG, \"x\""};
  std::string error;
  ASSERT_TRUE(appendChipLog(path, line, error)) << error;
  line.result = "ok";
  line.reason = "";
  ASSERT_TRUE(appendChipLog(path, line, error)) << error;
  std::ifstream in(path);
  std::string text((std::istreambuf_iterator<char>(in)), {});
  EXPECT_EQ(text,
            "time,port,part,serial,sha256,result,reason\n"
            "2023-11-14T22:13:20Z,\"sim:a,\"\"b\"\"\",D27C256,41,ab,failed,\"V: NG, \"\"x\"\"\"\n"
            "2023-11-14T22:13:20Z,\"sim:a,\"\"b\"\"\",D27C256,41,ab,ok,\n");
  // Not into a device.
  EXPECT_FALSE(appendChipLog("/dev/null", line, error));
  EXPECT_NE(error.find("not a regular file"), std::string::npos) << error;
  std::filesystem::remove_all(dir);
}

}  // namespace
}  // namespace kt7
