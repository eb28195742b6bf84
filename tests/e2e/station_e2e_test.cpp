// A programming station in real time: kt7 with a job against kt7-sim on a pseudo-terminal, the
// fixture putting each chip in the socket and pressing Enter; the station screen on a terminal
// read back cell by cell; a wrong job refused before any port is opened.
#include <gtest/gtest.h>
#include <signal.h>

#include <chrono>
#include <fstream>
#include <map>
#include <nlohmann/json.hpp>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "e2e/headless_kt7.h"
#include "e2e/kt7_on_terminal.h"
#include "e2e/stable_name.h"
#include "harness/sim_process.h"
#include "harness/text_lines.h"
#include "production/data_digest.h"

namespace kt7::e2e {
namespace {

using test::linesOf;
using test::readText;

using namespace std::chrono_literals;

// An 8 KiB part, its image, a used chip and a job that programs its first 2 KiB with serial
// numbers (a short cycle, so that a run of many chips takes seconds).
struct SmallLine {
  explicit SmallLine(int target = 20) {
    image.resize(0x2000);
    for (std::size_t i = 0; i < image.size(); ++i) image[i] = static_cast<char>(i * 13 + 5);
    std::ofstream(tmp.path + "/fw.bin", std::ios::binary) << image;
    std::ofstream(tmp.path + "/used.bin", std::ios::binary) << std::string(8, '\x33');
    const std::string sha =
        digestOf(reinterpret_cast<const std::uint8_t*>(image.data()), image.size()).sha256;
    std::ofstream(tmp.path + "/line.job") << "name = \"small\"\n"
                                          << "part = \"Am27C64A\"\n"
                                          << "image = \"fw.bin\"\n"
                                          << "image_sha256 = \"" << sha << "\"\n"
                                          << "flow = \"P=0,7FF,0\"\n"
                                          << "check_id = true\n"
                                          << "serial = \"7F0,500,4,le\"\n"
                                          << "serial_file = \"line.serial\"\n"
                                          << "log = \"chips.csv\"\n"
                                          << "report = \"reports/chip-{chip}-{serial}.json\"\n"
                                          << "run_report = \"reports/run.json\"\n"
                                          << "target = " << target << "\n";
  }
  TempDir tmp;
  std::string image;
};

// The faults of single chips in the 50-chip run: another part's ID, a used chip, a write that
// fails, a verify refused, a verify that finds other data than a good write sent (in the image,
// in the serial number); every other chip is a new blank one.
struct Fault {
  int chip;
  const char* verdict;
  const char* option;  // after "at=N/"
};
const Fault kFaults[] = {
    {3, "FAIL wrong ID", "id=1F0000"},
    {5, "FAIL not blank", "in=@/used.bin"},
    {6, "FAIL write failed", "failat=40"},
    {17, "FAIL wrong ID", "id=1F0000"},
    {29, "FAIL write failed", "failat=7"},
    {30, "FAIL not blank", "in=@/used.bin"},
    {41, "FAIL wrong ID", "id=1F0000"},
    {44, "FAIL write failed", "failat=1500"},
    {22, "FAIL verify failed", "sumf=1"},
    {48, "FAIL verify failed", "sumf=1"},
    {12, "FAIL verify failed", "verifyfail=100"},
    {35, "FAIL verify failed", "verifyfail=7F1:00"},
};

// Chip after chip, 50 in one run: the fixture signals kt7-sim to take the next chip, waits until
// it has, then gives kt7 its Enter; kt7 prints each chip's line, and the counters, the log and
// the reports agree.
TEST(StationOnKt7Sim, TakesEachChipTheFixtureInserts) {
  signal(SIGPIPE, SIG_IGN);
  SmallLine line(100);
  const int kChips = 50;
  std::vector<std::string> options = {"chip=Am27C64A", "inserts=blank"};
  std::vector<std::string> verdicts(kChips, "PASS");
  for (const Fault& f : kFaults) {
    std::string option = f.option;
    if (std::size_t at = option.find('@'); at != std::string::npos)
      option.replace(at, 1, line.tmp.path);
    options.push_back("at=" + std::to_string(f.chip) + "/" + option);
    verdicts[f.chip - 1] = f.verdict;
  }
  test::SimProcess sim(options, true);
  ASSERT_FALSE(sim.device().empty());
  HeadlessKt7 kt7(line.tmp, {"KT7_COM1=" + sim.device()},
                  {"--job=line.job", "--count=" + std::to_string(kChips), "--operator=op1"}, true);
  for (int chip = 1; chip <= kChips; ++chip) {
    SCOPED_TRACE(chip);
    sim.signal(SIGUSR1);
    ASSERT_TRUE(awaitCommand(sim, kt7, "insert " + std::to_string(chip), 20s)) << kt7.err();
    kt7.input("\n");
    const std::string begin = "chip " + std::to_string(chip) + ": ";
    auto until = std::chrono::steady_clock::now() + 60s;
    while (kt7.out().find(begin) == std::string::npos && std::chrono::steady_clock::now() < until &&
           !kt7.waitForExit(0ms))
      std::this_thread::sleep_for(20ms);
    // Until its Enter, kt7 waits: one line per chip so far (and the summary after the last).
    const std::vector<std::string> printed = linesOf(kt7.out());
    ASSERT_EQ(printed.size(), static_cast<std::size_t>(chip + (chip == kChips ? 1 : 0)))
        << kt7.out() << kt7.err();
    EXPECT_TRUE(printed[chip - 1].starts_with(begin + verdicts[chip - 1])) << printed[chip - 1];
  }
  ASSERT_EQ(kt7.waitForExit(60s), 0) << kt7.err();
  const std::vector<std::string> printed = linesOf(kt7.out());
  ASSERT_GT(printed.size(), static_cast<std::size_t>(kChips));
  EXPECT_TRUE(printed[kChips].starts_with(
      "station: 50 tried, 38 passed, 12 failed (not blank 2, verify failed 4, write failed 3, "
      "wrong ID 3), yield 76.0 %"))
      << printed[kChips];
  const std::vector<std::string> log = linesOf(readText(line.tmp.path + "/chips.csv"));
  ASSERT_EQ(log.size(), static_cast<std::size_t>(kChips) + 1);
  std::set<std::string> serials;
  for (int chip = 1; chip <= kChips; ++chip) {
    const bool passed = verdicts[chip - 1] == "PASS";
    EXPECT_NE(log[chip].find(passed ? ",ok," : ",failed,"), std::string::npos) << log[chip];
    EXPECT_NE(log[chip].find(",op1,small,"), std::string::npos) << log[chip];
    // The serial number is the eighth column; a passed chip's is its own.
    std::vector<std::string> fields;
    std::istringstream in(log[chip]);
    for (std::string field; std::getline(in, field, ',');) fields.push_back(field);
    ASSERT_GT(fields.size(), 7u) << log[chip];
    if (passed) {
      EXPECT_TRUE(serials.insert(fields[7]).second) << "twice: " << fields[7];
    }
  }
  EXPECT_EQ(serials.size(), 38u);
  int reports = 0;
  std::map<int, std::string> reportOf;
  for (const auto& e : std::filesystem::directory_iterator(line.tmp.path + "/reports")) {
    const std::string name = e.path().filename().string();
    if (!name.starts_with("chip-")) continue;
    ++reports;
    reportOf[std::stoi(name.substr(5))] = e.path().string();
  }
  EXPECT_EQ(reports, kChips);
  // A chip whose verify failed after its write holds its number: spent, in its report and in the
  // state file, and given to no other chip.
  const std::string state = readText(line.tmp.path + "/line.serial");
  for (const Fault& f : kFaults) {
    if (std::string(f.verdict) != "FAIL verify failed") continue;
    SCOPED_TRACE(f.chip);
    const nlohmann::json r = nlohmann::json::parse(readText(reportOf[f.chip]), nullptr, false);
    ASSERT_TRUE(r.is_object() && r["serial"].is_object()) << reportOf[f.chip];
    EXPECT_EQ(r["serial"]["state"], "spent") << r.dump(1);
    const std::string number = std::to_string(r["serial"]["number"].get<std::uint64_t>());
    EXPECT_EQ(serials.count(number), 0u) << number;
    EXPECT_EQ(state.find("free " + number), std::string::npos) << state;
    EXPECT_EQ(state.find("reserved " + number), std::string::npos) << state;
  }
  EXPECT_NE(state.find("next " + std::to_string(500 + 38 + 4)), std::string::npos) << state;
  const std::string run = readText(line.tmp.path + "/reports/run.json");
  EXPECT_NE(run.find("\"tried\": 50"), std::string::npos);
  EXPECT_NE(run.find("\"passed\": 38"), std::string::npos);
}

// After a failed write, the data bytes still in flight reach kt7-sim as command lines (the image
// holds a carriage return in every other byte behind the failing one), each answered; the next
// chips' ID reads, set-ups and writes must not take those answers for their own. How many bytes
// are in flight depends on the machine's speed; what must hold does not.
TEST(StationOnKt7Sim, StrayAnswersAfterAFailedWriteMisleadNoNextChip) {
  signal(SIGPIPE, SIG_IGN);
  SmallLine line;
  std::string image = line.image;
  for (std::size_t i = 0x100; i < 0x7F0; i += 2) {
    image[i] = 'z';
    image[i + 1] = '\r';
  }
  std::ofstream(line.tmp.path + "/fw.bin", std::ios::binary) << image;
  std::string job = readText(line.tmp.path + "/line.job");
  const std::string oldSha =
      digestOf(reinterpret_cast<const std::uint8_t*>(line.image.data()), line.image.size()).sha256;
  job.replace(job.find(oldSha), oldSha.size(),
              digestOf(reinterpret_cast<const std::uint8_t*>(image.data()), image.size()).sha256);
  std::ofstream(line.tmp.path + "/line.job") << job;
  const std::string out = line.tmp.path + "/last-chip.bin";
  test::SimProcess sim(
      {"chip=Am27C64A", "inserts=blank", "at=1/failat=256", "at=1/drainbytes=0", "out=" + out},
      true);
  ASSERT_FALSE(sim.device().empty());
  const int kChips = 4;
  HeadlessKt7 kt7(line.tmp, {"KT7_COM1=" + sim.device()},
                  {"--job=line.job", "--count=" + std::to_string(kChips)}, true);
  for (int chip = 1; chip <= kChips; ++chip) {
    SCOPED_TRACE(chip);
    sim.signal(SIGUSR1);
    ASSERT_TRUE(awaitCommand(sim, kt7, "insert " + std::to_string(chip), 20s)) << kt7.err();
    kt7.input("\n");
    const std::string begin = "chip " + std::to_string(chip) + ": ";
    auto until = std::chrono::steady_clock::now() + 60s;
    while (kt7.out().find(begin) == std::string::npos && std::chrono::steady_clock::now() < until &&
           !kt7.waitForExit(0ms))
      std::this_thread::sleep_for(20ms);
    ASSERT_NE(kt7.out().find(begin), std::string::npos) << kt7.out() << kt7.err();
  }
  ASSERT_EQ(kt7.waitForExit(60s), 0) << kt7.out() << kt7.err();
  const std::vector<std::string> printed = linesOf(kt7.out());
  ASSERT_GT(printed.size(), static_cast<std::size_t>(kChips)) << kt7.out();
  EXPECT_TRUE(printed[0].starts_with("chip 1: FAIL write failed")) << printed[0];
  for (int chip = 2; chip <= kChips; ++chip)
    EXPECT_EQ(printed[chip - 1],
              "chip " + std::to_string(chip) + ": PASS serial " + std::to_string(500 + chip - 2));
  EXPECT_TRUE(printed[kChips].starts_with("station: 4 tried, 3 passed, 1 failed (write failed 1)"))
      << printed[kChips];
  // kt7-sim writes the last chip out when it ends: the job's range of the image with its serial
  // number, blank beyond.
  sim.signal(SIGTERM);
  ASSERT_TRUE(sim.waitForExit(60s));
  std::string want = image.substr(0, 0x800) + std::string(image.size() - 0x800, '\xFF');
  const unsigned last = 500 + kChips - 2;
  for (int i = 0; i < 4; ++i) want[0x7F0 + i] = static_cast<char>((last >> (8 * i)) & 0xFF);
  const std::string held = readText(out);
  EXPECT_TRUE(held == want) << "the last chip holds other bytes (" << held.size() << " bytes)";
}

// The end of standard input ends the station, as Esc does on a terminal.
TEST(StationOnKt7Sim, EndsAtTheEndOfInput) {
  SmallLine line;
  test::SimProcess sim({"chip=Am27C64A", "inserts=blank"}, true);
  HeadlessKt7 kt7(line.tmp, {"KT7_COM1=" + sim.device()}, {"--job=line.job"}, true);
  kt7.input("\n");
  kt7.input("");
  ASSERT_EQ(kt7.waitForExit(60s), 0) << kt7.err();
  const std::vector<std::string> printed = linesOf(kt7.out());
  ASSERT_GE(printed.size(), 2u) << kt7.out();
  EXPECT_EQ(printed[0], "chip 1: PASS serial 500");
  EXPECT_TRUE(printed[1].starts_with("station: 1 tried, 1 passed, 0 failed, yield 100.0 %"))
      << printed[1];
  EXPECT_NE(printed[1].find("ended by end of input"), std::string::npos) << printed[1];
}

// A job that is wrong is refused with its place, before any port is opened; --dump-job shows
// how a right one was understood.
TEST(StationOnKt7Sim, RefusesAWrongJobBeforeThePortAndDumpsARightOne) {
  SmallLine line;
  {
    HeadlessKt7 kt7(line.tmp, {"KT7_COM1=" + line.tmp.path + "/no-such-port"},
                    {"--job=line.job", "--dump-job"});
    ASSERT_EQ(kt7.waitForExit(20s), 0) << kt7.err();
    // The image beside the job, here the current folder.
    EXPECT_NE(kt7.out().find("# set-up: T=Am27C64A L=fw.bin\n# each chip: P=0,7FF,0\n"),
              std::string::npos)
        << kt7.out();
    EXPECT_NE(kt7.out().find("flow = \"P=0,7FF,0\"\n"), std::string::npos) << kt7.out();
  }
  std::ofstream(line.tmp.path + "/line.job", std::ios::app) << "chek_id = true\n";
  HeadlessKt7 kt7(line.tmp, {"KT7_COM1=" + line.tmp.path + "/no-such-port"},
                  {"--job=line.job", "--count=1"});
  ASSERT_EQ(kt7.waitForExit(20s), 2);
  EXPECT_EQ(kt7.err(), "kt7: line.job:13:1: unknown key \"chek_id\"\n");
  EXPECT_FALSE(std::filesystem::exists(line.tmp.path + "/chips.csv"));
}

// On a terminal: the station screen between chips, PASS and FAIL with its reason in large
// letters and their colours, the counters, and the summary after Esc.
TEST(StationOnTerminal, ShowsVerdictsCountersAndTheSummary) {
  SmallLine line;
  auto pty = startKt7(line.tmp, {"--sim=chip=Am27C64A,inserts=blank,at=2/id=1F0000",
                                 "--job=" + line.tmp.path + "/line.job", "--operator=op1"});
  ASSERT_TRUE(pty->waitForText(23, 4, "Insert chip 1 of 20, then press Enter")) << pty->dump();
  EXPECT_EQ(pty->text(1, 1, 12), "\u250c\u2500 STATION \u2500");
  EXPECT_EQ(pty->cell(1, 1).pcAttr(), 0x03);
  EXPECT_EQ(pty->text(24, 4, 24), "Esc ends the station run");
  pty->send("\r");
  ASSERT_TRUE(pty->waitForText(23, 4, "Insert chip 2 of 20, then press Enter", 60s)) << pty->dump();
  EXPECT_EQ(pty->text(3, 4, 5), "\u2588\u2588\u2588\u2588 ");  // the P of PASS
  EXPECT_EQ(pty->cell(3, 4).pcAttr(), 0x0A);
  EXPECT_EQ(pty->text(5, 36, 10), "Serial 500");
  EXPECT_EQ(pty->text(12, 4, 17), "Passed          1");
  EXPECT_EQ(pty->text(12, 42, 23), "Yield           100.0 %");
  EXPECT_EQ(pty->text(15, 42, 29), "Target          20 (19 to go)");
  // While it waits for Enter, the elapsed time goes on and the chips per hour fall with it.
  const std::string elapsed = pty->text(14, 58, 7), perHour = pty->text(13, 58, 8);
  EXPECT_TRUE(pty->waitUntil([&] { return pty->text(14, 58, 7) > elapsed; }, 20s)) << pty->dump();
  EXPECT_TRUE(
      pty->waitUntil([&] { return std::stoi(pty->text(13, 58, 8)) < std::stoi(perHour); }, 20s))
      << perHour << "\n"
      << pty->dump();
  EXPECT_EQ(pty->text(23, 4, 37), "Insert chip 2 of 20, then press Enter");
  // The second chip is another part: the ID check's box waits for a key, as in batch mode.
  pty->send("\r");
  ASSERT_TRUE(pty->waitForTextAnywhere("expected 010015, found 1F0000", 60s)) << pty->dump();
  // Behind the box, the main screen of batch mode: its menu and the part set up.
  EXPECT_EQ(pty->text(2, 3, 18), "1. ROM_TYPE_SELECT");
  EXPECT_TRUE(pty->waitForTextAnywhere("Am27C64A")) << pty->dump();
  pty->send("x");
  ASSERT_TRUE(pty->waitForText(23, 4, "Insert chip 3 of 20, then press Enter", 60s)) << pty->dump();
  EXPECT_EQ(pty->text(3, 4, 5), "\u2588\u2588\u2588\u2588\u2588");  // the F of FAIL
  EXPECT_EQ(pty->cell(3, 4).pcAttr(), 0x0C);
  EXPECT_EQ(pty->text(6, 36, 8), "wrong ID");
  EXPECT_EQ(pty->cell(6, 36).pcAttr(), 0x0C);
  EXPECT_EQ(pty->text(13, 4, 17), "Failed          1");
  EXPECT_EQ(pty->text(14, 4, 17), "  wrong ID      1");
  EXPECT_EQ(pty->text(12, 42, 22), "Yield           50.0 %");
  EXPECT_EQ(pty->text(16, 42, 19), "Last serial     500");
  pty->send("\x1b");
  ASSERT_TRUE(pty->waitForText(23, 4, "Station run ended: Esc", 20s)) << pty->dump();
  EXPECT_EQ(pty->text(22, 1, 7), "\u250c\u2500 END ");
  pty->send("x");
  EXPECT_EQ(pty->waitForExit(20s), 0);
  EXPECT_TRUE(pty->restored());
  EXPECT_EQ(linesOf(readText(line.tmp.path + "/chips.csv")).size(), 3u);
}

// A hang-up on a terminal: the programmer goes between chips; after the communication error the
// station says that the line is gone. Enter while nothing is behind the name says that it cannot
// be opened and waits again; once a new kt7-sim has taken the name over, Enter opens the line,
// greets the programmer, negotiates the speed, sets the part up again and goes on with the next
// chip, which is programmed with the next serial number.
TEST(StationOnTerminal, OpensTheLineAgainAfterAReplugAndGoesOn) {
  SmallLine line;
  const std::string link = line.tmp.path + "/kt7-line";
  auto first = std::make_unique<test::SimProcess>(std::vector<std::string>{"chip=Am27C64A"}, true);
  ASSERT_TRUE(first->device().starts_with("/dev/")) << first->device();
  pointLink(link, first->device());
  std::vector<std::string> env = kt7Environment(line.tmp);
  env.push_back("KT7_COM1=" + link);
  auto pty = PtyScreen::start(
      {KT7_BINARY, "--job=" + line.tmp.path + "/line.job", "--operator=op1"}, {.env = env});
  ASSERT_TRUE(pty->waitForText(23, 4, "Insert chip 1 of 20, then press Enter", 60s)) << pty->dump();
  pty->send("\r");
  ASSERT_TRUE(pty->waitForText(23, 4, "Insert chip 2 of 20, then press Enter", 60s)) << pty->dump();

  // The programmer goes; nothing is behind the name for a while.
  first->signal(SIGKILL);
  ASSERT_TRUE(first->waitForExit(60s));
  first.reset();
  pointLink(link, line.tmp.path + "/nothing");
  pty->send("\r");
  ASSERT_TRUE(pty->waitForTextAnywhere("Comunication error occured!", 60s)) << pty->dump();
  pty->send("x");
  ASSERT_TRUE(pty->waitForText(23, 4, "The line to the programmer is gone.", 60s)) << pty->dump();
  EXPECT_EQ(pty->cell(23, 4).pcAttr(), 0x0C);
  EXPECT_EQ(pty->text(22, 1, 8), "\u250c\u2500 LINE ");
  EXPECT_EQ(pty->text(24, 4, 69),
            "Connect it again, then press Enter for chip 3 of 20; Esc ends the run");
  EXPECT_EQ(pty->text(3, 4, 5), "\u2588\u2588\u2588\u2588\u2588");  // the F of FAIL
  EXPECT_EQ(pty->text(6, 36, 10), "link fault");
  EXPECT_EQ(pty->text(14, 4, 17), "  link fault    1");

  pty->send("\r");
  ASSERT_TRUE(pty->waitForText(23, 4, "The line cannot be opened again: ", 60s)) << pty->dump();
  EXPECT_EQ(pty->text(24, 4, 34), "Connect it again, then press Enter");

  // A new programmer takes the name over: Enter opens it and the next chip runs.
  test::SimProcess second({"chip=Am27C64A"}, true);
  ASSERT_TRUE(second.device().starts_with("/dev/")) << second.device();
  pointLink(link, second.device());
  pty->send("\r");
  ASSERT_TRUE(second.waitForCommand("\\x05", 60s)) << pty->dump();
  ASSERT_TRUE(second.waitForCommand("X", 60s)) << pty->dump();  // the speed negotiation
  ASSERT_TRUE(second.waitForCommand("T", 60s)) << pty->dump();  // the part set up again
  ASSERT_TRUE(pty->waitForText(23, 4, "Insert chip 4 of 20, then press Enter", 60s)) << pty->dump();
  EXPECT_EQ(pty->text(3, 4, 5), "\u2588\u2588\u2588\u2588 ");  // the P of PASS
  EXPECT_EQ(pty->text(4, 36, 6), "Chip 3");
  EXPECT_EQ(pty->text(5, 36, 10), "Serial 501");
  EXPECT_EQ(pty->text(12, 4, 17), "Passed          2");
  EXPECT_EQ(pty->text(13, 4, 17), "Failed          1");

  pty->send("\x1b");
  ASSERT_TRUE(pty->waitForText(23, 4, "Station run ended: Esc", 20s)) << pty->dump();
  pty->send("x");
  EXPECT_EQ(pty->waitForExit(20s), 0) << pty->dump();
  EXPECT_TRUE(pty->restored());
  const std::vector<std::string> log = linesOf(readText(line.tmp.path + "/chips.csv"));
  ASSERT_EQ(log.size(), 4u);
  EXPECT_NE(log[2].find(",failed,link fault"), std::string::npos) << log[2];
  EXPECT_NE(log[3].find(",ok,"), std::string::npos) << log[3];
  const std::string& out = pty->output();
  const std::string gone = "kt7: the line to the programmer (" + link + ") hung up and is gone";
  const std::size_t at = out.find(gone);
  ASSERT_NE(at, std::string::npos) << out.substr(out.size() > 2000 ? out.size() - 2000 : 0);
  EXPECT_EQ(out.find(gone, at + 1), std::string::npos);
  EXPECT_NE(out.find("cannot be opened again"), std::string::npos);
}

}  // namespace
}  // namespace kt7::e2e
