// The progress line of a run without a screen: its format, and its lines during whole batch runs
// in virtual time.
#include "production/progress_line.h"

#include <gtest/gtest.h>
#include <stdlib.h>
#include <unistd.h>

#include <csignal>

#include <fstream>
#include <regex>
#include <sstream>
#include <streambuf>
#include <string>
#include <vector>

#include "core/operation_progress.h"
#include "harness/rig.h"
#include "platform/unwind.h"

namespace kt7::test {
namespace {

constexpr std::int64_t kSecond = 1'000'000'000;

struct LineCase {
  const char* name;
  OperationProgress progress;
  std::int64_t now;
  const char* line;
};

OperationProgress progress(const char* activity, std::int64_t bytes, std::int64_t perCell,
                           int cells, bool running, int result = 0, std::int64_t moved = 0) {
  OperationProgress p;
  p.moved = moved;
  p.activity = activity;
  p.bytes = bytes;
  p.bytesPerCell = perCell;
  p.cells = cells;
  p.began = 100 * kSecond;
  p.running = running;
  p.result = result;
  return p;
}

const LineCase kLines[] = {
    {"under way", progress("WRITING", 40000, 1000, 18, true), 110 * kSecond,
     "kt7: WRITING 45% 1800 bytes/s 0:13 left"},
    {"ended well: all of the range", progress("WRITING", 40000, 1000, 38, false), 120 * kSecond,
     "kt7: WRITING 100% 2000 bytes/s 0:00 left"},
    {"failed", progress("VERIFYING", 40000, 1000, 15, false, -1), 120 * kSecond,
     "kt7: VERIFYING 37% 750 bytes/s stopped"},
    {"nothing done yet", progress("READING", 40000, 1000, 0, true), 101 * kSecond,
     "kt7: READING 0% 0 bytes/s -:-- left"},
    {"more than an hour left", progress("WRITING", 40'000'000, 1'000'000, 1, true), 200 * kSecond,
     "kt7: WRITING 2% 10000 bytes/s 1:05:00 left"},
    // An engine that moves data counts its bytes: its cells lag behind them.
    {"failed, by the bytes sent before any cell",
     progress("WRITING", 40000, 1000, 0, false, -1, 900), 110 * kSecond,
     "kt7: WRITING 2% 90 bytes/s stopped"},
    {"all sent, no final letter", progress("WRITING", 40000, 1000, 39, false, -1, 40000),
     120 * kSecond, "kt7: WRITING 100% 2000 bytes/s stopped"},
    // A read draws its cells by the device, not by its range.
    {"cells of the device past a short range", progress("READING", 1000, 819, 2, true),
     101 * kSecond, "kt7: READING 100% 1000 bytes/s 0:00 left"},
};

TEST(ProgressLine, Format) {
  for (const LineCase& c : kLines) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(progressLine(c.progress, c.now), c.line);
  }
}

// Standard error of a run, one entry per line with the clock time it was written at.
class TimedLines : public std::streambuf {
 public:
  explicit TimedLines(platform::Clock& clock) : clock_(clock) {}
  struct Line {
    std::int64_t at;
    std::string text;
  };
  std::vector<Line> lines;

 protected:
  int overflow(int c) override {
    if (c == '\n') {
      lines.push_back({clock_.now(), pending_});
      pending_.clear();
    } else if (c != EOF) {
      pending_ += static_cast<char>(c);
    }
    return c;
  }

 private:
  platform::Clock& clock_;
  std::string pending_;
};

const std::regex kLineForm(
    R"(kt7: (WRITING|VERIFYING|READING|BLANK CHECKKING) (\d+)% (\d+) bytes/s ((\d+:)?\d+:\d\d left|-:-- left|stopped))");

struct Parsed {
  std::string activity;
  int percent = -1;
  long rate = -1;
  std::string left;
};

Parsed parse(const std::string& line) {
  std::smatch m;
  Parsed p;
  if (!std::regex_match(line, m, kLineForm)) return p;
  p.activity = m[1];
  p.percent = std::stoi(m[2]);
  p.rate = std::stol(m[3]);
  p.left = m[4];
  return p;
}

// A 256 KiB write at 115,200 bits per second takes some 23 seconds: a line every five seconds
// of it, at the line's own rate, and one at the end; the verify after it is one block sum per
// cell and ends within an interval, so only its end is reported.
TEST(ProgressLine, LinesDuringAWriteAndItsVerify) {
  Rig rig("clock=virtual,prog=0,chip=AM29F002BT");
  TimedLines timed(rig.pc.clock);
  std::ostream err(&timed);
  rig.pc.pc.progress = &err;
  EXPECT_EQ(rig.run({"T=AM29F002BT", "W", "V", "Q"}).exitCode, 0) << rig.screen().dumpText();

  std::vector<Parsed> writing, verifying;
  std::vector<std::int64_t> writeTimes;
  for (const auto& line : timed.lines) {
    Parsed p = parse(line.text);
    ASSERT_GE(p.percent, 0) << line.text;
    if (p.activity == "WRITING") {
      writing.push_back(p);
      writeTimes.push_back(line.at);
    } else {
      verifying.push_back(p);
    }
  }
  ASSERT_GE(writing.size(), 4u);
  ASSERT_LE(writing.size(), 6u);
  for (std::size_t i = 1; i < writing.size(); ++i)
    EXPECT_GT(writing[i].percent, writing[i - 1].percent);
  // The lines under way come an interval apart (and within a cell's time of it); the last one
  // comes when the write ends.
  for (std::size_t i = 1; i + 1 < writing.size(); ++i) {
    EXPECT_GE(writeTimes[i] - writeTimes[i - 1], kProgressIntervalNs);
    EXPECT_LT(writeTimes[i] - writeTimes[i - 1], kProgressIntervalNs + kSecond);
  }
  for (const Parsed& p : writing) {
    // Close to the line's 11,520 bytes per second, never beyond it.
    EXPECT_GT(p.rate, 10000) << p.rate;
    EXPECT_LE(p.rate, 11520) << p.rate;
  }
  EXPECT_EQ(writing.back().percent, 100);
  EXPECT_EQ(writing.back().left, "0:00 left");
  // Time left at the first line: the rest of the chip at that line's rate.
  const double rest = (100 - writing.front().percent) / 100.0 * 0x40000 / writing.front().rate;
  int minutes = 0, seconds = 0;
  ASSERT_EQ(std::sscanf(writing.front().left.c_str(), "%d:%d", &minutes, &seconds), 2);
  EXPECT_NEAR(minutes * 60 + seconds, rest, 2.0);

  ASSERT_EQ(verifying.size(), 1u);
  EXPECT_EQ(verifying.back().percent, 100);
  EXPECT_EQ(verifying.back().left, "0:00 left");
}

// A verify that meets a difference shows "NG" and waits for a key nobody can press: its line
// says how far it came and that it stopped, also though the byte-by-byte fallback drew its own
// bar meanwhile.
TEST(ProgressLine, AFailedVerifySaysItStopped) {
  char path[] = "/tmp/kt7-chip-XXXXXX";
  int fd = mkstemp(path);
  ASSERT_GE(fd, 0);
  close(fd);
  {
    std::ofstream chip(path, std::ios::binary);
    std::string bytes(0x8000, '\xFF');
    bytes[0x4321] = 0x00;
    chip << bytes;
  }
  Rig rig(std::string("clock=virtual,in=") + path);
  std::ostringstream err;
  rig.pc.pc.progress = &err;
  EXPECT_EQ(rig.run({"T=D27C256", "V=0,7FFF,0", "Q"}).exitCode, 3);
  unlink(path);
  EXPECT_NE(rig.screen().dumpText().find("NG : "), std::string::npos) << rig.screen().dumpText();
  std::string text = err.str();
  ASSERT_FALSE(text.empty());
  EXPECT_EQ(std::count(text.begin(), text.end(), '\n'), 1) << text;
  Parsed p = parse(text.substr(0, text.size() - 1));
  EXPECT_EQ(p.activity, "VERIFYING") << text;
  EXPECT_EQ(p.left, "stopped") << text;
  // The block that holds 0x4321 is the 21st: the 20 cells before it stand for 20 blocks of
  // 0x7FFF / 40 = 819 bytes, 16,380 of the 32,768.
  EXPECT_EQ(p.percent, 49) << text;
}

// Runs whose progress lines tell how the operation ended: a blank check (no bar) at its start and
// its end, a write that failed by the bytes it sent, one whose final letter never came, and one
// that a signal ended.
struct EndingCase {
  const char* name;
  const char* sim;
  std::vector<std::string> args;
  int exitCode;
  std::vector<std::string> lines;  // each line's activity, percentage and ending; rates apart
  bool someRate;                   // the last line's rate is above 0
};

const EndingCase kEndings[] = {
    {"a blank check that passes",
     "chip=D27C256",
     {"T=D27C256", "B", "Q"},
     0,
     {"BLANK CHECKKING 0% -:-- left", "BLANK CHECKKING 100% 0:00 left"},
     true},
    {"a blank check that fails",
     "chip=D27C256,in=",
     {"T=D27C256", "B", "Q"},
     3,
     {"BLANK CHECKKING 0% -:-- left", "BLANK CHECKKING 0% stopped"},
     false},
    {"a write that fails before its first cell",
     "chip=AM29F002BT,failat=1000",
     {"T=AM29F002BT", "W", "Q"},
     3,
     {"WRITING 0% stopped"},
     true},
    {"a write whose final letter never comes",
     "chip=D27C256,nofinal",
     {"T=D27C256", "W", "Q"},
     3,
     {"WRITING 100% stopped"},
     true},
};

TEST(ProgressLine, HowAnOperationEnded) {
  // A chip that holds data, for the options that end in "in=".
  char path[] = "/tmp/kt7-chip-XXXXXX";
  int fd = mkstemp(path);
  ASSERT_GE(fd, 0);
  ASSERT_EQ(write(fd, "\x00\x01", 2), 2);
  close(fd);
  for (const EndingCase& c : kEndings) {
    SCOPED_TRACE(c.name);
    std::string sim = c.sim;
    if (sim.ends_with("in=")) sim += path;
    Rig rig("clock=virtual,prog=0," + sim);
    rig.pc.env["KT7_SILENCE"] = "2";
    std::ostringstream err;
    rig.pc.pc.progress = &err;
    EXPECT_EQ(rig.run(c.args).exitCode, c.exitCode) << rig.screen().dumpText();
    std::vector<std::string> shown;
    long lastRate = -1;
    std::istringstream lines(err.str());
    for (std::string line; std::getline(lines, line);) {
      Parsed p = parse(line);
      ASSERT_GE(p.percent, 0) << line;
      shown.push_back(p.activity + " " + std::to_string(p.percent) + "% " + p.left);
      lastRate = p.rate;
    }
    EXPECT_EQ(shown, c.lines) << err.str();
    EXPECT_EQ(lastRate > 0, c.someRate) << err.str();
  }
  unlink(path);
}

// A signal during a write ends it: its last line says it stopped, where it had come to.
TEST(ProgressLine, ASignalDuringAWriteSaysItStopped) {
  Rig rig("clock=virtual,prog=0,chip=AM29F002BT");
  std::ostringstream err;
  rig.pc.pc.progress = &err;
  bool sent = false;
  rig.pc.clock.onIdle([&] {
    if (sent || !rig.hasProgrammer() || rig.kt().progress.cells < 3) return;
    sent = true;
    throw platform::Terminated{SIGTERM};
  });
  EXPECT_EQ(rig.run({"T=AM29F002BT", "W", "Q"}).exitCode, 128 + SIGTERM);
  std::string text = err.str();
  ASSERT_FALSE(text.empty());
  std::string last = text.substr(0, text.size() - 1);
  last = last.substr(last.rfind('\n') + 1);
  Parsed p = parse(last);
  EXPECT_EQ(p.activity, "WRITING") << text;
  EXPECT_EQ(p.left, "stopped") << text;
  EXPECT_GT(p.percent, 0) << text;
  EXPECT_LT(p.percent, 100) << text;
  EXPECT_TRUE(rig.spillFiles().empty());
}

// With the screen showing the bar, nothing is reported elsewhere.
TEST(ProgressLine, NoneWhileTheScreenShowsTheBar) {
  Rig rig("clock=virtual,prog=0");
  EXPECT_EQ(rig.run({"T=D27C256", "W", "Q"}).exitCode, 0);
  EXPECT_FALSE(rig.kt().hooks.progress);
  EXPECT_EQ(rig.errorOutput(), "");
}

}  // namespace
}  // namespace kt7::test
