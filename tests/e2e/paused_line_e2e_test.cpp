// Either end of the line paused in the middle of an operation, as a busy machine pauses a
// program or a USB adapter holds its bytes: the built kt7, headless, against kt7-sim on a
// pseudo-terminal, in real time, one of them stopped with SIGSTOP and continued. Every run either
// ends with exactly the chip's bytes (or exactly the image in the chip) and exit code 0, or fails
// openly with exit code 3; never exit 0 over wrong data.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <iterator>
#include <string>
#include <thread>
#include <vector>

#include "e2e/headless_kt7.h"
#include "e2e/image_bytes.h"
#include "e2e/kt7_on_terminal.h"
#include "harness/sim_process.h"

namespace kt7::e2e {
namespace {

using std::chrono::milliseconds;
using Clock = std::chrono::steady_clock;

// Start-up on a loaded machine, and a whole run with its pauses: far above what either needs.
constexpr milliseconds kPatience{60'000};
constexpr milliseconds kRunLimit{120'000};

std::vector<char> image(std::uint32_t seed) {
  return randomBytes(0x8000, seed);
}

// Busy processes for the time of a run, as many as the machine has cores (two to eight).
class CpuLoad {
 public:
  CpuLoad() {
    const long cores = std::clamp(sysconf(_SC_NPROCESSORS_ONLN), 2L, 8L);
    for (long i = 0; i < cores; ++i) {
      pid_t pid = fork();
      if (pid == 0) {
        // Gone with the test, however it ends.
        prctl(PR_SET_PDEATHSIG, SIGKILL);
        volatile std::uint64_t n = 0;
        for (;;) n = n + 1;
      }
      if (pid > 0) pids_.push_back(pid);
    }
  }
  ~CpuLoad() {
    for (pid_t pid : pids_) kill(pid, SIGKILL);
    for (pid_t pid : pids_) waitpid(pid, nullptr, 0);
  }
  CpuLoad(const CpuLoad&) = delete;
  CpuLoad& operator=(const CpuLoad&) = delete;

 private:
  std::vector<pid_t> pids_;
};

enum class Who { kProgram, kSimulator };

struct Pause {
  Who who;
  milliseconds at;  // after the operation's command reached the programmer
  milliseconds for_;
};

// Stops and continues the one each pause names, in the order given.
template <class SignalProgram, class SignalSimulator>
void pauseAsTold(const std::vector<Pause>& pauses, Clock::time_point began, SignalProgram&& program,
                 SignalSimulator&& simulator) {
  for (const Pause& p : pauses) {
    std::this_thread::sleep_until(began + p.at);
    auto send = [&](int sig) { p.who == Who::kProgram ? program(sig) : simulator(sig); };
    send(SIGSTOP);
    std::this_thread::sleep_for(p.for_);
    send(SIGCONT);
  }
}

struct ReadCase {
  const char* name;
  std::vector<Pause> pauses;
  std::vector<std::string> sim;      // kt7-sim's options beyond the chip
  std::vector<std::string> options;  // kt7's own
  bool loaded = false;
};

void PrintTo(const ReadCase& c, std::ostream* out) {
  *out << c.name;
}

std::vector<Pause> fivePauses(Who who) {
  std::vector<Pause> pauses;
  for (int at : {300, 900, 1500, 2100, 2700})
    pauses.push_back({who, milliseconds(at), milliseconds(30)});
  return pauses;
}

const ReadCase kReads[] = {
    {"kt7 stopped 30 ms at five points", fivePauses(Who::kProgram), {}, {}},
    {"kt7-sim stopped 30 ms at five points", fivePauses(Who::kSimulator), {}, {}},
    {"kt7 stopped 2 s early", {{Who::kProgram, milliseconds(400), milliseconds(2000)}}, {}, {}},
    {"kt7 stopped 2 s late", {{Who::kProgram, milliseconds(2200), milliseconds(2000)}}, {}, {}},
    {"kt7-sim stopped 2 s early",
     {{Who::kSimulator, milliseconds(400), milliseconds(2000)}},
     {},
     {}},
    {"kt7-sim stopped 2 s late",
     {{Who::kSimulator, milliseconds(2200), milliseconds(2000)}},
     {},
     {}},
    // The block read alone, without the check of the block sums to catch what it let through.
    {"kt7 stopped 30 ms at five points, unchecked",
     fivePauses(Who::kProgram),
     {},
     {"--no-read-check"}},
    {"a stream read, kt7 stopped 30 ms at five points", fivePauses(Who::kProgram), {"noblock"}, {}},
    {"a stream read, kt7-sim stopped 2 s",
     {{Who::kSimulator, milliseconds(1000), milliseconds(2000)}},
     {"noblock"},
     {}},
    // No pause of its own: the machine's load makes them.
    {"under CPU load", {}, {}, {}, true},
    {"under CPU load, kt7 stopped 30 ms at five points", fivePauses(Who::kProgram), {}, {}, true},
    {"under CPU load, kt7-sim stopped 30 ms at five points",
     fivePauses(Who::kSimulator),
     {},
     {},
     true},
};

class PausedRead : public ::testing::TestWithParam<ReadCase> {};

TEST_P(PausedRead, SavesExactlyTheChipOrFailsOpenly) {
  const ReadCase& c = GetParam();
  TempDir tmp;
  const std::vector<char> chip = image(3);
  const std::string chipFile = tmp.path + "/chip.bin", saved = tmp.path + "/read.bin";
  std::ofstream(chipFile, std::ios::binary).write(chip.data(), std::ssize(chip));
  std::vector<std::string> simOptions = {"chip=D27C256", "in=" + chipFile};
  simOptions.insert(simOptions.end(), c.sim.begin(), c.sim.end());
  test::SimProcess sim(simOptions, true);
  ASSERT_TRUE(sim.device().starts_with("/dev/")) << sim.device();
  std::optional<CpuLoad> load;
  if (c.loaded) load.emplace();

  std::vector<std::string> args = c.options;
  for (const char* w : {"T=D27C256", "R=0,7FFF,0"}) args.emplace_back(w);
  args.push_back("S=" + saved + ",0,7FFF");
  args.emplace_back("Q");
  HeadlessKt7 kt7(tmp, {"KT7_COM1=" + sim.device()}, args);
  // A start-up that the load spoilt never reaches the read; it too must end openly.
  if (awaitCommand(sim, kt7, "R", kPatience))
    pauseAsTold(
        c.pauses, Clock::now(), [&](int sig) { kt7.signal(sig); },
        [&](int sig) { sim.signal(sig); });
  std::optional<int> code = kt7.waitForExit(kRunLimit);
  load.reset();
  ASSERT_TRUE(code) << "the run did not end: " << kt7.err();
  if (*code == 3) {
    // An open failure: the operator is told, and nothing is saved.
    EXPECT_NE(kt7.err().find("the batch stopped at"), std::string::npos) << kt7.err();
    EXPECT_FALSE(std::filesystem::exists(saved));
    std::cout << "[ paused ] " << c.name << ": failed openly, exit code 3: " << kt7.err()
              << kt7.out();
    return;
  }
  ASSERT_EQ(*code, 0) << kt7.err();
  std::vector<char> got = fileBytes(saved);
  std::size_t wrong = 0;
  for (std::size_t i = 0; i < chip.size(); ++i) wrong += i >= got.size() || got[i] != chip[i];
  EXPECT_EQ(got.size(), chip.size());
  EXPECT_EQ(wrong, 0u) << "exit code 0 over " << wrong << " wrong bytes";
  std::cout << "[ paused ] " << c.name << ": exactly the chip, exit code 0\n";
}

std::string caseName(const ::testing::TestParamInfo<ReadCase>& param) {
  std::string name;
  for (const char* p = param.param.name; *p; ++p)
    if (std::isalnum(static_cast<unsigned char>(*p))) name += *p;
  return name;
}

INSTANTIATE_TEST_SUITE_P(BothEnds, PausedRead, ::testing::ValuesIn(kReads), caseName);

// A USB adapter hands the bytes over in packets, up to 16 ms apart (its latency timer): the
// block read takes the gaps for what they are, and the read succeeds with exactly the chip.
TEST(UsbAdapterGaps, AReadIsExact) {
  TempDir tmp;
  const std::vector<char> chip = image(4);
  const std::string chipFile = tmp.path + "/chip.bin", saved = tmp.path + "/read.bin";
  std::ofstream(chipFile, std::ios::binary).write(chip.data(), std::ssize(chip));
  test::SimProcess sim({"chip=D27C256", "in=" + chipFile, "gaps=16"});
  ASSERT_TRUE(sim.device().starts_with("/dev/")) << sim.device();
  HeadlessKt7 kt7(tmp, {"KT7_COM1=" + sim.device()},
                  {"T=D27C256", "R=0,1FFF,0", "S=" + saved + ",0,1FFF", "Q"});
  std::optional<int> code = kt7.waitForExit(kRunLimit);
  ASSERT_TRUE(code) << "the run did not end: " << kt7.err();
  EXPECT_EQ(*code, 0) << kt7.err() << kt7.out();
  EXPECT_TRUE(fileBytes(saved) == std::vector<char>(chip.begin(), chip.begin() + 0x2000));
}

// kt7-sim stopped during a write: the pseudo-terminal's queue fills and refuses more, and the
// program waits with the byte it could not send instead of dropping it. The write then
// finishes, and the chip holds exactly the image.
class StoppedWrite : public ::testing::TestWithParam<int> {};

TEST_P(StoppedWrite, LeavesExactlyTheImageInTheChip) {
  const milliseconds stopped(GetParam());
  TempDir tmp;
  const std::vector<char> bytes = image(9);
  const std::string imageFile = tmp.path + "/image.bin", chipFile = tmp.path + "/chip.bin";
  std::ofstream(imageFile, std::ios::binary).write(bytes.data(), std::ssize(bytes));
  test::SimProcess sim({"chip=D27C256", "out=" + chipFile}, true);
  ASSERT_TRUE(sim.device().starts_with("/dev/")) << sim.device();
  HeadlessKt7 kt7(tmp, {"KT7_COM1=" + sim.device()},
                  {"T=D27C256", "L=" + imageFile, "W=0,7FFF,0", "Q"});
  if (!awaitCommand(sim, kt7, "W", kPatience)) {
    // A start-up that the machine's load spoilt: it too ends openly, and nothing is written.
    EXPECT_EQ(kt7.waitForExit(milliseconds(0)), 3) << kt7.err();
    std::cout << "[ paused ] the write did not begin: " << kt7.err() << kt7.out();
    return;
  }
  pauseAsTold(
      {{Who::kSimulator, milliseconds(1000), stopped}}, Clock::now(), [](int) {},
      [&](int sig) { sim.signal(sig); });
  std::optional<int> code = kt7.waitForExit(kRunLimit);
  ASSERT_TRUE(code) << "the run did not end: " << kt7.err();
  EXPECT_EQ(*code, 0) << kt7.err() << kt7.out();
  sim.signal(SIGTERM);
  EXPECT_EQ(sim.waitForExit(std::chrono::seconds(10)), 0);
  if (*code == 0) {
    EXPECT_TRUE(fileBytes(chipFile) == bytes) << "the chip differs from the image";
  }
}

INSTANTIATE_TEST_SUITE_P(ForTwoAndTenSeconds, StoppedWrite, ::testing::Values(2000, 10000),
                         [](const ::testing::TestParamInfo<int>& param) {
                           return std::to_string(param.param / 1000) + "s";
                         });

}  // namespace
}  // namespace kt7::e2e
