// The trace of the line read back: what the bytes of each exchange are said to be, and the
// limit at which the trace stops with a line that says so.
#include "link/line_trace.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "harness/temp_dir.h"

namespace kt7 {
namespace {

std::string slurp(const std::string& path) {
  std::ifstream in(path);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

void send(LineTrace& t, const std::string& bytes, std::int64_t& at) {
  for (char c : bytes) t.sent(static_cast<std::uint8_t>(c), at += 1000);
}
void receive(LineTrace& t, const std::string& bytes, std::int64_t& at) {
  for (char c : bytes) t.received(static_cast<std::uint8_t>(c), at += 1000);
}

// The line of the trace that holds `text`, or "".
std::string lineWith(const std::string& trace, const std::string& text) {
  std::istringstream lines(trace);
  for (std::string line; std::getline(lines, line);)
    if (line.find(text) != std::string::npos) return line;
  return "";
}

// A write with a carriage return among its data and a block read: each piece named, the data
// bytes counted, the carriage return in the data not taken for the end of a line.
TEST(LineTrace, SaysWhatTheBytesOfEachExchangeAre) {
  test::TempDir tmp;
  const std::string path = tmp.path + "/trace.txt";
  std::string error;
  {
    auto trace = LineTrace::open(path, 0, error);
    ASSERT_TRUE(trace) << error;
    std::int64_t at = 0;
    send(*trace, "T15RN01C900000b19J000\r", at);
    receive(*trace, "T15RN01C900000b19J000\r", at);
    send(*trace, "W0000000003\r", at);
    receive(*trace, "W0000000003\rY\r", at);
    send(*trace, std::string("\x41\x0D\x42\x43", 4), at);
    receive(*trace, "T OK\r", at);
    send(*trace, "R0000000003\r", at);
    receive(*trace, "R0000000003\r", at);
    send(*trace, "Y\r", at);
    receive(*trace, std::string("\x0D\x01", 2), at);
    send(*trace, "g", at);
    receive(*trace, std::string("\x02\x03", 2), at);
    send(*trace, "e", at);
    send(*trace, "s0000000003\r", at);
    receive(*trace, "G0001234\r", at);
    trace->beforeWait(at);
  }
  const std::string text = slurp(path);
  struct Expected {
    const char* bytes;
    const char* meaning;
  };
  const Expected expected[] = {
      {"> 54 31 35 52 4E", "command: device set-up"},
      {"< 54 31 35 52 4E", "answer to device set-up"},
      {"> 57 30 30", "command: write"},
      {"> 41 0D 42 43 ", "data bytes 0-3 of the write"},
      {"< 54 20 4F 4B 0D", "answer to write"},
      {"> 52 30 30", "command: read"},
      {"> 59 0D", "command: go ahead"},
      {"< 0D 01 ", "data bytes 0-1 of the read, block 1"},
      {"> 67 ", "block 1 taken"},
      {"< 02 03 ", "data bytes 2-3 of the read, block 2"},
      {"> 65 ", "end of the read"},
      {"> 73 30 30", "command: block sum of block 1"},
      {"< 47 30 30", "answer: sum of block 1"},
  };
  for (const Expected& e : expected) {
    SCOPED_TRACE(e.bytes);
    const std::string line = lineWith(text, e.bytes);
    ASSERT_NE(line, "") << text;
    EXPECT_NE(line.find(e.meaning), std::string::npos) << line;
  }
  EXPECT_NE(text.find(" # waits\n"), std::string::npos) << text;
}

// At its limit the trace says so and takes nothing more; the file stays within the limit.
TEST(LineTrace, StopsAtItsLimitAndSaysSo) {
  test::TempDir tmp;
  const std::string path = tmp.path + "/trace.txt";
  std::string error;
  constexpr std::int64_t kLimit = 20'000;
  {
    auto trace = LineTrace::open(path, 0, error, kLimit);
    ASSERT_TRUE(trace) << error;
    std::int64_t at = 0;
    for (int i = 0; i < 1000; ++i) {
      send(*trace, "s0000000003\r", at);
      receive(*trace, "G0001234\r", at);
      trace->beforeWait(at);
    }
  }
  const std::string text = slurp(path);
  EXPECT_LE(static_cast<std::int64_t>(text.size()), kLimit);
  EXPECT_GT(static_cast<std::int64_t>(text.size()), kLimit - 200);
  EXPECT_TRUE(text.ends_with("# the trace stops here: it has reached its limit of 20000 bytes\n"))
      << text.substr(text.size() - 300);
  EXPECT_EQ(std::filesystem::file_size(path), text.size());
}

}  // namespace
}  // namespace kt7
