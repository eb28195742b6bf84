// A hang-up of the line in the middle of an operation, as when the programmer's cable is pulled
// or kt7-sim is killed: the built kt7 against kt7-sim on a pseudo-terminal, in real time. Every
// operation ends with the communication error within moments (exit 3 without a terminal), the
// bar and Check_Sum show only what went over the line, and the program then quits normally on
// the dead line. Each case prints the time from the hang-up to the communication error.
#include <gtest/gtest.h>

#include <cctype>
#include <chrono>
#include <csignal>
#include <fstream>
#include <iostream>
#include <iterator>
#include <string>
#include <thread>
#include <vector>

#include "e2e/headless_kt7.h"
#include "e2e/kt7_on_terminal.h"
#include "e2e/pty_screen.h"
#include "harness/sim_process.h"

namespace kt7::e2e {
namespace {

using std::chrono::milliseconds;
using Clock = std::chrono::steady_clock;

// Far above what any case needs (a second or two), far below the 300 s silence limit that a
// hang-up taken for a quiet line used to run into.
constexpr milliseconds kHangUpLimit{10'000};
// Start-up, negotiation and the operation's first second, on a loaded machine.
constexpr milliseconds kPatience{60'000};
constexpr int kCellBytes = 0x8000 / 40;  // the bar's cell of a 32 KiB device

std::vector<std::uint8_t> image() {
  std::vector<std::uint8_t> bytes(0x8000);
  std::uint32_t seed = 5;
  for (auto& b : bytes) {
    seed = seed * 1664525u + 1013904223u;
    b = static_cast<std::uint8_t>(seed >> 24);
  }
  return bytes;
}

struct Operation {
  const char* name;
  std::vector<std::string> sim;    // kt7-sim's options
  std::vector<std::string> words;  // the batch after the device's selection; {} for the erase
  const char* command;             // the command line that begins the operation
  bool sumOfImage;                 // Check_Sum is a sum of the image's first bytes
};

// Each lasts a few seconds at 115,200 bits per second; the line goes a second into it.
const Operation kOperations[] = {
    {"write", {"chip=D27C256"}, {"L=image.bin", "W=0,7FFF,0"}, "W", true},
    {"data verify",
     {"chip=D27C256", "fw=39", "in=image.bin"},
     {"L=image.bin", "V=0,7FFF,0"},
     "V",
     true},
    // 80 us a byte: 65 ms for each of the 40 blocks.
    {"block-sum verify",
     {"chip=D27C256", "sumns=80000", "in=image.bin"},
     {"L=image.bin", "V=0,7FFF,0"},
     "s",
     true},
    {"block read", {"chip=D27C256", "in=image.bin"}, {"R=0,7FFF,0"}, "R", true},
    {"stream read", {"chip=D27C256", "noblock", "in=image.bin"}, {"R=0,7FFF,0"}, "R", true},
    // No batch word: F8 from the menu, on a flash device whose erase takes 4 s.
    {"erase", {"chip=AT49F020", "erasetime=4000"}, {}, "E", false},
};

void PrintTo(const Operation& op, std::ostream* out) {
  *out << op.name;
}

// The options and words with the image named by its whole path.
std::vector<std::string> withPaths(const std::vector<std::string>& words, const TempDir& tmp) {
  std::vector<std::string> result;
  for (const std::string& w : words) {
    std::size_t at = w.find("image.bin");
    result.push_back(at == std::string::npos ? w : w.substr(0, at) + tmp.path + "/" + w.substr(at));
  }
  return result;
}

void writeImage(const TempDir& tmp) {
  const std::vector<std::uint8_t> bytes = image();
  std::ofstream(tmp.path + "/image.bin", std::ios::binary)
      .write(reinterpret_cast<const char*>(bytes.data()), std::ssize(bytes));
}

int barCells(const PtyScreen& pty) {
  int n = 0;
  for (int c = 1; c <= 80; ++c) n += pty.text(11, c, 1) == "\u2588";
  return n;
}

// Some count of the image's first bytes, within a cell of what `cells` bar cells stand for,
// adds up to `sum`: Check_Sum holds what went over the line, not the whole range.
bool aSumOfWhatWasSent(int cells, std::uint16_t sum) {
  const std::vector<std::uint8_t> bytes = image();
  std::uint16_t prefix = 0;
  const std::size_t from = cells > 0 ? static_cast<std::size_t>(cells - 1) * kCellBytes : 0;
  const std::size_t to = std::min(bytes.size(), static_cast<std::size_t>(cells + 2) * kCellBytes);
  for (std::size_t n = 0; n <= to; ++n) {
    if (n >= from && prefix == sum) return true;
    if (n < bytes.size()) prefix = static_cast<std::uint16_t>(prefix + bytes[n]);
  }
  return false;
}

void report(const char* name, const char* where, Clock::duration took) {
  std::cout << "[ hang-up ] " << name << ", " << where << ": "
            << std::chrono::duration_cast<milliseconds>(took).count()
            << " ms from the hang-up to the communication error\n";
}

class HangUpHeadless : public ::testing::TestWithParam<Operation> {};
class HangUpOnTerminal : public ::testing::TestWithParam<Operation> {};

// Without a terminal: the communication error's key cannot come, so the run ends with exit
// code 3, through the normal shutdown on the dead line.
TEST_P(HangUpHeadless, EndsTheRunWithExit3) {
  const Operation& op = GetParam();
  TempDir tmp;
  writeImage(tmp);
  test::SimProcess sim(withPaths(op.sim, tmp), true);
  ASSERT_TRUE(sim.device().starts_with("/dev/")) << sim.device();
  std::vector<std::string> args = {"T=D27C256"};
  for (const std::string& w : withPaths(op.words, tmp)) args.push_back(w);
  args.push_back("Q");
  HeadlessKt7 kt7(tmp, {"KT7_COM1=" + sim.device()}, args);
  ASSERT_TRUE(awaitCommand(sim, kt7, op.command, kPatience)) << kt7.err();
  std::this_thread::sleep_for(milliseconds(1000));
  ASSERT_FALSE(kt7.waitForExit(milliseconds(0))) << "it ended before the hang-up: " << kt7.err();

  const auto pulled = Clock::now();
  sim.signal(SIGKILL);
  std::optional<int> code = kt7.waitForExit(kHangUpLimit);
  const auto took = Clock::now() - pulled;
  ASSERT_TRUE(code) << "still running " << kHangUpLimit.count() << " ms after the hang-up";
  report(op.name, "headless", took);
  EXPECT_EQ(*code, 3) << kt7.err();
  EXPECT_NE(kt7.out().find("Comunication error occured!"), std::string::npos) << kt7.out();
  // The run ends at the error's key wait: the line's second word never comes.
  EXPECT_EQ(kt7.out().find("The line to the programmer is gone."), std::string::npos) << kt7.out();
  EXPECT_NE(kt7.err().find("the batch stopped at \"" + op.words.back() + "\""), std::string::npos)
      << kt7.err();
  EXPECT_FALSE(tmp.hasSpillFiles());
}

// On a terminal: the error box comes up at once, over a bar that shows what was done; after
// its key a second box says that the line is gone, and after that one's Check_Sum holds the sum
// of what went over the line; Q then quits normally.
TEST_P(HangUpOnTerminal, ShowsTheCommunicationError) {
  const Operation& op = GetParam();
  TempDir tmp;
  writeImage(tmp);
  test::SimProcess sim(withPaths(op.sim, tmp), true);
  ASSERT_TRUE(sim.device().starts_with("/dev/")) << sim.device();
  const bool erase = op.words.empty();
  std::vector<std::string> argv = {KT7_BINARY, erase ? "T=AT49F020" : "T=D27C256"};
  for (const std::string& w : withPaths(op.words, tmp)) argv.push_back(w);
  std::vector<std::string> env = kt7Environment(tmp);
  env.push_back("KT7_COM1=" + sim.device());
  auto pty = PtyScreen::start(argv, {.env = env});
  if (erase) {
    ASSERT_TRUE(pty->waitForText(2, 68, "AT49F020", kPatience)) << pty->dump();
    pty->send(keys::kF8);
    ASSERT_TRUE(pty->waitForText(4, 4, "All data in flash memory will be erased!")) << pty->dump();
    pty->send("Y");
  }
  ASSERT_TRUE(sim.waitForCommand(op.command, kPatience)) << pty->dump();
  std::this_thread::sleep_for(milliseconds(1000));
  pty->update();

  const auto pulled = Clock::now();
  sim.signal(SIGKILL);
  ASSERT_TRUE(pty->waitForText(5, 10, "Comunication error occured!", kHangUpLimit)) << pty->dump();
  const auto took = Clock::now() - pulled;
  report(op.name, "on a terminal", took);
  const int cells = barCells(*pty);
  EXPECT_LT(cells, 40) << pty->dump();

  // The system's box, then the word that the line is gone.
  pty->send("x");
  ASSERT_TRUE(pty->waitForText(5, 10, "The line to the programmer is gone.", kHangUpLimit))
      << pty->dump();
  pty->send("x");
  ASSERT_TRUE(pty->waitForText(4, 3, "3. WRITE", kHangUpLimit)) << pty->dump();
  if (op.sumOfImage) {
    const std::string shown = pty->text(10, 70, 4);
    const std::uint16_t sum = static_cast<std::uint16_t>(std::stoul(shown, nullptr, 16));
    EXPECT_TRUE(aSumOfWhatWasSent(cells, sum)) << shown << " with " << cells << " cells";
  }
  pty->send("q\r");
  EXPECT_EQ(pty->waitForExit(kHangUpLimit), 0) << pty->dump();
  EXPECT_TRUE(pty->restored());
  EXPECT_FALSE(tmp.hasSpillFiles());
}

std::string caseName(const ::testing::TestParamInfo<Operation>& param) {
  std::string name;
  for (const char* c = param.param.name; *c; ++c)
    if (std::isalnum(static_cast<unsigned char>(*c))) name += *c;
  return name;
}

INSTANTIATE_TEST_SUITE_P(EveryOperation, HangUpOnTerminal, ::testing::ValuesIn(kOperations),
                         caseName);
// The erase has no batch word.
INSTANTIATE_TEST_SUITE_P(EveryBatchOperation, HangUpHeadless,
                         ::testing::ValuesIn(std::begin(kOperations), std::end(kOperations) - 1),
                         caseName);

// The line goes while the program greets the programmer at start-up (a programmer that does
// not answer keeps it there), or as it shuts down: a message the operator can read and exit
// code 1, or the normal end; no hang either way.
TEST(HangUpAtTheEdges, DuringTheGreetingOrTheShutdown) {
  struct Case {
    const char* name;
    std::vector<std::string> sim;
    const char* command;  // the line goes once the programmer has received it
    int exitCode;
    const char* says;  // standard error begins with it; "": nothing there
  };
  const Case cases[] = {
      {"the greeting", {"silent"}, "\\x05", 1, "Communication error occured!\n"},
      {"the shutdown", {}, "@n", 0, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir tmp;
    test::SimProcess sim(c.sim, true);
    ASSERT_TRUE(sim.device().starts_with("/dev/")) << sim.device();
    HeadlessKt7 kt7(tmp, {"KT7_COM1=" + sim.device()}, {"T=D27C256", "Q"});
    ASSERT_TRUE(awaitCommand(sim, kt7, c.command, kPatience)) << kt7.err();
    const auto pulled = Clock::now();
    sim.signal(SIGKILL);
    std::optional<int> code = kt7.waitForExit(kHangUpLimit);
    ASSERT_TRUE(code) << "still running " << kHangUpLimit.count() << " ms after the hang-up";
    std::cout << "[ hang-up ] " << c.name << ": the program ended "
              << std::chrono::duration_cast<milliseconds>(Clock::now() - pulled).count()
              << " ms after the hang-up\n";
    EXPECT_EQ(*code, c.exitCode) << kt7.err();
    if (*c.says == '\0') {
      EXPECT_EQ(kt7.err(), "");
    } else {
      EXPECT_TRUE(kt7.err().starts_with(c.says)) << kt7.err();
    }
    EXPECT_FALSE(tmp.hasSpillFiles());
  }
}

}  // namespace
}  // namespace kt7::e2e
