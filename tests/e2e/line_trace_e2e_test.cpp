// --trace=FILE on the built kt7 against kt7-sim on a pseudo-terminal, in real time: the trace of
// a short write holds its command, every data byte in order and the answer; and a kt7 killed
// with SIGKILL in the middle of a write leaves a trace of whole lines that holds what went over
// the line until then.
#include <gtest/gtest.h>
#include <signal.h>

#include <chrono>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "e2e/headless_kt7.h"
#include "e2e/image_bytes.h"
#include "e2e/shell_run.h"
#include "harness/sim_process.h"
#include "harness/text_lines.h"

namespace kt7::e2e {
namespace {

using test::linesOf;

constexpr std::chrono::milliseconds kPatience{120'000};

std::string slurp(const std::string& path) {
  std::ifstream in(path);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

// The bytes of the entries whose first row carries `meaning`, with their continuation rows, in
// order: the hexadecimal after the direction mark.
std::vector<char> bytesOf(const std::vector<std::string>& lines, const std::string& meaning,
                          char way) {
  std::vector<char> bytes;
  bool in = false;
  for (const std::string& line : lines) {
    if (line.size() < 14 || line[12] != way || line[13] != ' ') {
      in = false;
      continue;
    }
    const bool first = line[0] != ' ' || line.find_first_not_of(' ') < 11;
    if (first) in = line.find(meaning) != std::string::npos;
    if (!in) continue;
    std::istringstream hex(line.substr(14, 48));
    for (std::string h; hex >> h;) bytes.push_back(static_cast<char>(std::stoi(h, nullptr, 16)));
  }
  return bytes;
}

// The index of the first line that holds `text` from `from` on; lines.size() when none does.
std::size_t find(const std::vector<std::string>& lines, const std::string& text,
                 std::size_t from = 0) {
  for (std::size_t i = from; i < lines.size(); ++i)
    if (lines[i].find(text) != std::string::npos) return i;
  return lines.size();
}

TEST(LineTraceE2e, AShortWriteShowsItsCommandEveryDataByteAndTheAnswer) {
  TempDir tmp;
  const std::vector<char> image = randomBytes(0x100, 3);
  std::ofstream(tmp.path + "/image.bin", std::ios::binary).write(image.data(), std::ssize(image));
  test::SimProcess sim({"chip=D27C256"});
  ASSERT_TRUE(sim.device().starts_with("/dev/")) << sim.device();
  Shell run = runShell("KT7_COM1=" + sim.device() + " " + KT7_BINARY +
                           " --trace=trace.txt T=D27C256 L=image.bin W=0,FF,0 Q",
                       tmp);
  ASSERT_EQ(run.exitCode, 0) << run.err;
  const std::vector<std::string> lines = linesOf(slurp(tmp.path + "/trace.txt"));
  ASSERT_FALSE(lines.empty());
  EXPECT_TRUE(lines[0].starts_with("# kt7 "));
  const std::size_t begins = find(lines, "# WRITE 000000-0000FF buffer 000000: begins");
  const std::size_t command = find(lines, "command: write", begins);
  const std::size_t answer = find(lines, "answer to write", command + 2);
  const std::size_t ends = find(lines, "# WRITE 000000-0000FF buffer 000000: ended well", answer);
  ASSERT_LT(ends, lines.size()) << slurp(tmp.path + "/trace.txt");
  EXPECT_NE(lines[command].find("|W000000000"), std::string::npos) << lines[command];
  // Every data byte, in order, and nothing else as data of the write.
  EXPECT_TRUE(bytesOf(lines, "of the write", '>') == image) << slurp(tmp.path + "/trace.txt");
  // The line before it: the device's set-up and its answer, at their speed.
  EXPECT_LT(find(lines, "command: device set-up"), begins);
  EXPECT_LT(find(lines, "# speed 115200 bits per second"), begins);
  // Times never go back.
  double last = 0;
  for (const std::string& line : lines) {
    if (line.empty() || line[0] == '#' ||
        line.substr(0, 11).find_first_not_of(' ') == std::string::npos)
      continue;
    const double t = std::stod(line.substr(0, 11));
    EXPECT_GE(t, last) << line;
    last = t;
  }
}

// SIGKILL moments into a 32 KiB write: the trace keeps whole lines up to the last wait, and
// the data it holds are the image's first bytes, as many as the programmer took meanwhile.
TEST(LineTraceE2e, SurvivesASigkillWithEveryLineBeforeIt) {
  TempDir tmp;
  const std::vector<char> image = randomBytes(0x8000, 4);
  std::ofstream(tmp.path + "/image.bin", std::ios::binary).write(image.data(), std::ssize(image));
  // 1 ms a byte: the write takes seconds.
  test::SimProcess sim({"chip=D27C256", "prog=1000"}, true);
  ASSERT_TRUE(sim.device().starts_with("/dev/")) << sim.device();
  HeadlessKt7 kt7(tmp, {"KT7_COM1=" + sim.device()},
                  {"--trace=trace.txt", "T=D27C256", "L=image.bin", "W", "Q"});
  ASSERT_TRUE(awaitCommand(sim, kt7, "W", kPatience)) << kt7.err();
  // Soon, so that what the trace holds is far less than it keeps before writing without a
  // wait: only the writes before the waits can have saved it.
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
  kt7.signal(SIGKILL);
  ASSERT_EQ(kt7.waitForExit(kPatience), 128 + SIGKILL);
  const std::string text = slurp(tmp.path + "/trace.txt");
  ASSERT_FALSE(text.empty());
  EXPECT_EQ(text.back(), '\n') << "a line cut short at the end";
  const std::vector<std::string> lines = linesOf(text);
  // The programmer had the write's command before the kill, and kt7 waited for its answer
  // after sending it: the trace has it, whatever the speed of the machine.
  EXPECT_LT(find(lines, "command: write"), lines.size()) << text.substr(0, 4000);
  EXPECT_LT(find(lines, "command: device set-up"), find(lines, "command: write"));
  const std::vector<char> sent = bytesOf(lines, "of the write", '>');
  ASSERT_LT(sent.size(), image.size());
  EXPECT_TRUE(std::equal(sent.begin(), sent.end(), image.begin()))
      << "the traced data are not the image's first bytes";
  EXPECT_EQ(find(lines, "ended well", find(lines, "# WRITE")), lines.size());
}

}  // namespace
}  // namespace kt7::e2e
