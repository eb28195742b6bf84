// A programming station run from a job: chip after chip on one line, each chip tried counted
// once in the counters, the log and the reports, whatever refused it; the station screen between
// chips; and the refusals of a command line that would change what the job holds.
#include <gtest/gtest.h>

#include <algorithm>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <map>
#include <nlohmann/json.hpp>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "app/launch_options.h"
#include "app/station_launch.h"
#include "harness/rig.h"
#include "harness/temp_dir.h"
#include "harness/text_lines.h"
#include "platform/unwind.h"
#include "production/data_digest.h"
#include "production/station_log.h"

namespace kt7::test {
namespace {

using nlohmann::json;

// A job folder: an image of a 32 KiB part and a job that programs it with serial numbers.
struct Line {
  // `bytes`: an image of the job's own instead of the usual pattern.
  explicit Line(const std::string& extra = "", const std::string& bytes = "") : image(bytes) {
    if (image.empty()) {
      image.resize(0x8000);
      for (std::size_t i = 0; i < image.size(); ++i) image[i] = static_cast<char>(i * 7 + i / 251);
    }
    std::ofstream(dir.path + "/fw.bin", std::ios::binary) << image;
    // A chip that already holds data, for the blank check to refuse.
    std::ofstream(dir.path + "/used.bin", std::ios::binary) << std::string(16, '\x12');
    const std::string sha =
        digestOf(reinterpret_cast<const std::uint8_t*>(image.data()), image.size()).sha256;
    std::ofstream(job()) << "name = \"ctrl-board v3\"\n"
                         << "part = \"HN27C256HG\"\n"
                         << "image = \"fw.bin\"\n"
                         << "image_sha256 = \"" << sha << "\"\n"
                         << "flow = \"P=0,7FFF,0\"\n"
                         << "check_id = true\n"
                         << "serial = \"7FF0,1000,4,le\"\n"
                         << "serial_file = \"line.serial\"\n"
                         << "log = \"chips.csv\"\n"
                         << "report = \"reports/chip-{chip}-{serial}.json\"\n"
                         << "run_report = \"reports/run.json\"\n"
                         << "target = 500\n"
                         << extra;
  }
  std::string job() const { return dir.path + "/line.job"; }
  LaunchOptions launch(std::vector<std::string> options) const {
    std::vector<const char*> argv = {"kt7"};
    options.insert(options.begin(), "--job=" + job());
    for (const std::string& o : options) argv.push_back(o.c_str());
    return parseLaunchOptions(static_cast<int>(argv.size()), argv.data());
  }
  std::vector<json> chipReports() const {
    std::vector<json> reports;
    for (const auto& e : std::filesystem::directory_iterator(dir.path + "/reports"))
      if (e.path().filename().string().starts_with("chip-"))
        reports.push_back(json::parse(readText(e.path().string())));
    std::sort(reports.begin(), reports.end(),
              [](const json& a, const json& b) { return a["chip"] < b["chip"]; });
    return reports;
  }
  TempDir dir;
  std::string image;
};

struct Expected {
  int chip;
  const char* reason;            // "" for a chip that passed
  const char* option = nullptr;  // the simulator's option for it, when not the reason's own
};

// Faults of single chips, mixed into one run: another part's ID, a chip that is not blank, a
// write that fails, a verify refused, a verify that finds other data than a good write sent (a
// cell of the image, a cell of the serial number); every other chip is a new blank one.
const Expected kFaults[] = {{3, "wrong ID"},
                            {5, "not blank"},
                            {7, "write failed"},
                            {8, "wrong ID"},
                            {11, "not blank"},
                            {19, "write failed"},
                            {23, "wrong ID"},
                            {31, "not blank"},
                            {42, "write failed"},
                            {47, "wrong ID"},
                            {48, "write failed"},
                            {49, "not blank"},
                            {13, "verify failed"},
                            {36, "verify failed"},
                            {26, "verify failed", "verifyfail=7FF1"},
                            {39, "verify failed", "verifyfail=5A5A:00"}};

// The simulator's options that make those faults.
std::string faultOptions(const std::string& usedChip) {
  std::string options = "chip=HN27C256HG,inserts=blank";
  for (const Expected& e : kFaults) {
    const std::string reason = e.reason;
    options += ",at=" + std::to_string(e.chip) + "/" +
               (e.option != nullptr         ? std::string(e.option)
                : reason == "wrong ID"      ? "id=1F0000"
                : reason == "not blank"     ? "in=" + usedChip
                : reason == "verify failed" ? std::string("sumf=1")  // its verify refused
                                            : "failat=" + std::to_string(100 + e.chip));
  }
  return options;
}

TEST(StationRun, CountsEveryChipTriedInTheLogAndTheReports) {
  Line line;
  const int kChips = 50;
  Rig rig(faultOptions(line.dir.path + "/used.bin"));
  LaunchOptions launch =
      line.launch({"--count=" + std::to_string(kChips), "--no-prompt", "--operator=anna"});
  ASSERT_EQ(launch.error, "");
  StationLaunch station;
  std::string error;
  ASSERT_TRUE(prepareStation(launch, station, error)) << error;
  std::ostringstream lines;
  station.setup.lines = &lines;
  RunResult result = rig.runStation(launch, station);
  EXPECT_EQ(result.exitCode, 0) << rig.errorOutput();

  std::map<int, std::string> reasons;
  std::map<std::string, int> byReason;
  for (const Expected& e : kFaults) {
    reasons[e.chip] = e.reason;
    ++byReason[e.reason];
  }
  const int kPassed = kChips - static_cast<int>(reasons.size());

  // One line per chip printed, then the summary.
  const std::vector<std::string> printed = linesOf(lines.str());
  ASSERT_EQ(printed.size(), static_cast<std::size_t>(kChips) + 1) << lines.str();
  for (int chip = 1; chip <= kChips; ++chip) {
    SCOPED_TRACE(chip);
    const std::string begin = "chip " + std::to_string(chip) + ": ";
    EXPECT_TRUE(printed[chip - 1].starts_with(
        begin + (reasons.count(chip) ? "FAIL " + reasons[chip] : std::string("PASS"))))
        << printed[chip - 1];
  }
  EXPECT_EQ(
      printed.back(),
      "station: 50 tried, 34 passed, 16 failed (not blank 4, verify failed 4, write failed 4, "
      "wrong ID 4), yield 68.0 %, " +
          printed.back().substr(printed.back().find("%, ") + 3));

  // The log: a header and one line per chip tried, the rejects before the write included.
  const std::vector<std::string> log = linesOf(readText(line.dir.path + "/chips.csv"));
  ASSERT_EQ(log.size(), static_cast<std::size_t>(kChips) + 1);
  EXPECT_EQ(log[0], kStationLogHeader);
  std::set<std::string> passedSerials;
  std::string imageSha;
  for (int chip = 1; chip <= kChips; ++chip) {
    SCOPED_TRACE(chip);
    const std::vector<std::string> f = fieldsOf(log[chip]);
    ASSERT_EQ(f.size(), 12u) << log[chip];
    EXPECT_EQ(f[3], "anna");
    EXPECT_EQ(f[4], "ctrl-board v3");
    EXPECT_EQ(f[5], station.job.sha256);
    EXPECT_EQ(f[6], "HN27C256HG");
    // The image's hash is the same for every chip; what was written differs by the serial.
    if (imageSha.empty()) imageSha = f[8];
    EXPECT_EQ(f[8], imageSha);
    const bool passed = reasons.count(chip) == 0;
    EXPECT_EQ(f[10], passed ? "ok" : "failed");
    EXPECT_EQ(f[11], passed ? "" : reasons[chip]);
    if (passed) {
      EXPECT_TRUE(passedSerials.insert(f[7]).second) << "serial " << f[7] << " twice";
      EXPECT_NE(f[9], imageSha);
      EXPECT_EQ(f[9].size(), 64u);
    }
    // A chip refused before its write took no number and wrote nothing.
    if (reasons[chip] == "wrong ID" || reasons[chip] == "not blank") {
      EXPECT_EQ(f[7], "");
      EXPECT_EQ(f[9], "");
    }
  }
  EXPECT_EQ(passedSerials.size(), static_cast<std::size_t>(kPassed));

  // A report per chip, agreeing with the log; the run's report counts what the log holds.
  const std::vector<json> reports = line.chipReports();
  ASSERT_EQ(reports.size(), static_cast<std::size_t>(kChips));
  for (int chip = 1; chip <= kChips; ++chip) {
    SCOPED_TRACE(chip);
    const json& r = reports[chip - 1];
    EXPECT_EQ(r["chip"], chip);
    EXPECT_EQ(r["result"], fieldsOf(log[chip])[10]);
    EXPECT_EQ(r["job"]["sha256"], station.job.sha256);
    EXPECT_EQ(r["operator"], "anna");
    EXPECT_EQ(r["image_sha256"], imageSha);
    EXPECT_TRUE(r["started_utc"].get<std::string>() <= r["ended_utc"].get<std::string>());
    EXPECT_TRUE(r["run"].is_object());
  }
  // A chip whose verify failed had its number written to it: the number is spent, in its report
  // and in the state file, and no other chip has it.
  const std::string state = readText(line.dir.path + "/line.serial");
  std::set<std::string> spent;
  for (const Expected& e : kFaults) {
    if (std::string(e.reason) != "verify failed") continue;
    SCOPED_TRACE(e.chip);
    const json& r = reports[static_cast<std::size_t>(e.chip) - 1];
    ASSERT_TRUE(r["serial"].is_object()) << r.dump(1);
    EXPECT_EQ(r["serial"]["state"], "spent");
    const std::string number = std::to_string(r["serial"]["number"].get<std::uint64_t>());
    EXPECT_EQ(fieldsOf(log[static_cast<std::size_t>(e.chip)])[7], number);
    EXPECT_TRUE(spent.insert(number).second);
    EXPECT_EQ(passedSerials.count(number), 0u) << number;
    EXPECT_EQ(state.find("free " + number), std::string::npos) << state;
    EXPECT_EQ(state.find("reserved " + number), std::string::npos) << state;
    // One with other data than was sent says where it found them.
    if (e.option != nullptr) {
      EXPECT_NE(r["failure"].get<std::string>().find("VERIFY"), std::string::npos) << r.dump(1);
    }
  }
  EXPECT_EQ(spent.size(), 4u);
  EXPECT_NE(state.find("next " + std::to_string(1000 + kPassed + 4)), std::string::npos) << state;

  const json run = json::parse(readText(line.dir.path + "/reports/run.json"));
  EXPECT_EQ(run["counts"]["tried"], kChips);
  EXPECT_EQ(run["counts"]["passed"], kPassed);
  EXPECT_EQ(run["counts"]["failed_by_reason"], json(byReason));
  EXPECT_EQ(run["start_up"]["result"], "ok");
  EXPECT_EQ(run["chips"].size(), static_cast<std::size_t>(kChips));
  EXPECT_EQ(run["ended_by"], "50 chips done");
  for (const json& c : run["chips"])
    EXPECT_TRUE(std::filesystem::exists(c["report"].get<std::string>())) << c;

  // The last chip holds exactly the image with its serial number.
  std::string want = line.image;
  const std::uint64_t last = std::stoull(fieldsOf(log[kChips])[7]);
  for (int i = 0; i < 4; ++i) want[0x7FF0 + i] = static_cast<char>((last >> (8 * i)) & 0xFF);
  const auto chip = rig.programmer().chip().contents();
  EXPECT_EQ(std::string(chip.begin(), chip.end()), want);
}

// Between chips the station screen: the verdict large, the counters, the prompt; Esc ends the
// run and the summary stays until a key.
TEST(StationRun, ShowsTheVerdictAndTheCountersBetweenChips) {
  Line line;
  Rig rig("chip=HN27C256HG,inserts=blank,at=2/id=1F0000");
  LaunchOptions launch = line.launch({"--operator=anna", "--station=A1"});
  StationLaunch station;
  std::string error;
  // The job does not let the operator name the station.
  ASSERT_FALSE(prepareStation(launch, station, error));
  EXPECT_NE(error.find("--station: the job"), std::string::npos) << error;
  launch = line.launch({"--operator=anna"});
  ASSERT_TRUE(prepareStation(launch, station, error)) << error;

  std::map<std::string, std::vector<std::string>> shown;
  auto grab = [&](const char* when) {
    return [&, when] {
      for (int r = 1; r <= 25; ++r) shown[when].push_back(rig.row(r));
    };
  };
  std::uint8_t verdictColour = 0, failColour = 0;
  rig.keys()
      .call(grab("first"))
      .key(kKeyEnter)
      .call([&] {
        grab("after pass")();
        verdictColour = rig.screen().at(3, 4).attr;
      })
      .key(kKeyEnter)
      .key(kKeyEnter)  // the ID refusal's box
      .call([&] {
        grab("after fail")();
        failColour = rig.screen().at(3, 4).attr;
      })
      .key(kKeyEsc)
      .call(grab("summary"));
  RunResult result = rig.runStation(launch, station);
  EXPECT_EQ(result.exitCode, 0) << rig.errorOutput();

  auto holds = [&](const char* when, int row, const std::string& text) {
    const std::string& r = shown[when].at(static_cast<std::size_t>(row - 1));
    EXPECT_NE(r.find(text), std::string::npos) << when << " row " << row << ": " << r;
  };
  holds("first", 1, "STATION");
  holds("first", 23, "Insert chip 1 of 500, then press Enter");
  holds("first", 24, "Esc ends the station run");
  holds("after pass", 3, "\u2588\u2588\u2588\u2588    \u2588\u2588\u2588");  // P and A
  holds("after pass", 5, "Serial 1000");
  holds("after pass", 12, "Passed          1");
  holds("after pass", 12, "Yield           100.0 %");
  holds("after pass", 15, "Target          500 (499 to go)");
  holds("after pass", 16, "Last serial     1000");
  holds("after pass", 23, "Insert chip 2 of 500, then press Enter");
  holds("after fail", 3,
        "\u2588\u2588\u2588\u2588\u2588   \u2588\u2588\u2588    \u2588\u2588\u2588");
  holds("after fail", 6, "wrong ID");
  holds("after fail", 7, "ID expected 070031, found 1F0000");
  holds("after fail", 13, "Failed          1");
  holds("after fail", 14, "  wrong ID      1");
  holds("after fail", 12, "Yield           50.0 %");
  holds("after fail", 16, "Last serial     1000");
  holds("after fail", 9, "Operator anna");
  holds("summary", 23, "Station run ended: Esc");
  EXPECT_EQ(verdictColour, 0x0A);
  EXPECT_EQ(failColour, 0x0C);
  EXPECT_EQ(linesOf(readText(line.dir.path + "/chips.csv")).size(), 3u);
}

// A link fault ends the station with what happened, after the chip's own records.
TEST(StationRun, StopsAtALinkFault) {
  Line line;
  // The programmer falls silent at the second chip's ID read.
  Rig rig("chip=HN27C256HG,inserts=blank,at=2/silentfrom=S");
  LaunchOptions launch = line.launch({"--no-prompt", "--count=5"});
  StationLaunch station;
  std::string error;
  ASSERT_TRUE(prepareStation(launch, station, error)) << error;
  std::ostringstream lines;
  station.setup.lines = &lines;
  RunResult result = rig.runStation(launch, station);
  EXPECT_EQ(result.exitCode, 3);
  EXPECT_NE(rig.errorOutput().find("kt7: the station stopped: "), std::string::npos)
      << rig.errorOutput();
  const std::vector<std::string> log = linesOf(readText(line.dir.path + "/chips.csv"));
  ASSERT_EQ(log.size(), 3u);
  EXPECT_EQ(fieldsOf(log[2])[11], "link fault");
  const json run = json::parse(readText(line.dir.path + "/reports/run.json"));
  EXPECT_EQ(run["counts"]["tried"], 2);
  EXPECT_EQ(run["exit_code"], 3);
  EXPECT_TRUE(run["ended_by"].get<std::string>().starts_with("link fault")) << run["ended_by"];
}

// An ID answer that holds no ID (cut short, even to nothing) is no other part's ID: the chip fails
// for its own reason, the station goes on, and the next chip's verdict is its own.
TEST(StationRun, AnAnswerWithoutAnIdIsNoWrongId) {
  for (const char* cut : {"idshort=0", "idshort=3", "idshort=5"}) {
    SCOPED_TRACE(cut);
    Line line;
    Rig rig(std::string("chip=HN27C256HG,inserts=blank,at=1/id=1F0000,at=2/") + cut);
    LaunchOptions launch = line.launch({"--no-prompt", "--count=3"});
    StationLaunch station;
    std::string error;
    ASSERT_TRUE(prepareStation(launch, station, error)) << error;
    std::ostringstream lines;
    station.setup.lines = &lines;
    RunResult result = rig.runStation(launch, station);
    EXPECT_EQ(result.exitCode, 0) << rig.errorOutput();
    const std::vector<std::string> printed = linesOf(lines.str());
    ASSERT_EQ(printed.size(), 4u) << lines.str();
    EXPECT_TRUE(printed[0].starts_with("chip 1: FAIL wrong ID (ID expected ")) << printed[0];
    EXPECT_NE(printed[0].find(", found 1F00"), std::string::npos) << printed[0];
    EXPECT_EQ(printed[1].find("wrong ID"), std::string::npos) << printed[1];
    EXPECT_TRUE(printed[1].starts_with("chip 2: FAIL ID not read (ID expected ")) << printed[1];
    EXPECT_NE(printed[1].find("the programmer's answer held no ID"), std::string::npos)
        << printed[1];
    EXPECT_TRUE(printed[2].starts_with("chip 3: PASS")) << printed[2];
    EXPECT_TRUE(
        printed[3].starts_with("station: 3 tried, 1 passed, 2 failed (ID not read 1, wrong ID 1)"))
        << printed[3];
    const std::vector<std::string> log = linesOf(readText(line.dir.path + "/chips.csv"));
    ASSERT_EQ(log.size(), 4u);
    EXPECT_EQ(fieldsOf(log[1])[11], "wrong ID");
    EXPECT_EQ(fieldsOf(log[2])[11], "ID not read");
    EXPECT_EQ(fieldsOf(log[3])[11], "");
  }
}

// Data bytes that reach the programmer after a failed write's answer, when it has stopped
// draining them, wait in its command line: the next chip's first command must not meet them.
TEST(StationRun, AFailedWriteLeavesNothingForTheNextChip) {
  Line line;
  Rig rig("chip=HN27C256HG,inserts=blank,at=1/failat=40,at=1/drainbytes=0");
  LaunchOptions launch = line.launch({"--no-prompt", "--count=2"});
  StationLaunch station;
  std::string error;
  ASSERT_TRUE(prepareStation(launch, station, error)) << error;
  std::ostringstream lines;
  station.setup.lines = &lines;
  RunResult result = rig.runStation(launch, station);
  EXPECT_EQ(result.exitCode, 0) << rig.errorOutput();
  const std::vector<std::string> printed = linesOf(lines.str());
  ASSERT_EQ(printed.size(), 3u) << lines.str();
  EXPECT_TRUE(printed[0].starts_with("chip 1: FAIL write failed")) << printed[0];
  EXPECT_TRUE(printed[1].starts_with("chip 2: PASS")) << printed[1];
}

// Data bytes in flight after a failed write that hold carriage returns reach the programmer as
// command lines, each answered, and the ping after the failure ends one more (or, behind a
// partial line, is no greeting at all); none of those answers may be taken for the next chips'
// own: their ID reads, set-ups and writes meet the programmer as a fresh one.
struct StrayLines {
  const char* name;
  const char* pattern;  // repeated behind the failing byte
};
const StrayLines kStrayLines[] = {
    {"empty lines", "\r"},
    {"short lines, the ping's greeting behind one", "z\r"},
    {"lines of a known command's letter", "S\r"},
    {"greetings, each answered as the ping's own would be", "\r\x05"},
};

TEST(StationRun, StrayCommandLinesAfterAFailedWriteAreNoAnswersForTheNextChips) {
  for (const StrayLines& c : kStrayLines) {
    SCOPED_TRACE(c.name);
    std::string image(0x8000, '\0');
    for (std::size_t i = 0; i < image.size(); ++i) image[i] = static_cast<char>(i * 7 + i / 251);
    const std::string pattern = c.pattern;
    for (std::size_t i = 0x100; i < 0x200; ++i) image[i] = pattern[i % pattern.size()];
    Line line("", image);
    Rig rig("chip=HN27C256HG,inserts=blank,at=1/failat=256,at=1/drainbytes=0");
    LaunchOptions launch = line.launch({"--no-prompt", "--count=4"});
    StationLaunch station;
    std::string error;
    ASSERT_TRUE(prepareStation(launch, station, error)) << error;
    std::ostringstream lines;
    station.setup.lines = &lines;
    // What each chip holds when the next one goes in.
    std::vector<std::string> held;
    station.chipInserted = [&](Kt7& kt, int chip) {
      if (chip > 1) {
        const auto bytes = rig.programmer().chip().contents();
        held.emplace_back(bytes.begin(), bytes.end());
      }
      if (!rig.programmer().insertChip(chip, error)) kt.pc.err << "kt7: " << error << '\n';
    };
    RunResult result = rig.runStation(launch, station);
    EXPECT_EQ(result.exitCode, 0) << rig.errorOutput();
    const auto last = rig.programmer().chip().contents();
    held.emplace_back(last.begin(), last.end());
    // The fault is there: between the failed write and the next chip's ID read the programmer
    // took more than one command line.
    const std::vector<std::string> commands = rig.commands();
    const auto write = std::find_if(commands.begin(), commands.end(),
                                    [](const std::string& l) { return l.starts_with("W"); });
    ASSERT_NE(write, commands.end());
    const auto nextId = std::find(write, commands.end(), std::string("S"));
    EXPECT_GE(nextId - write - 1, 2);
    const std::vector<std::string> printed = linesOf(lines.str());
    ASSERT_EQ(printed.size(), 5u) << lines.str();
    EXPECT_TRUE(printed[0].starts_with("chip 1: FAIL write failed")) << printed[0];
    ASSERT_EQ(held.size(), 4u);
    for (int chip = 2; chip <= 4; ++chip) {
      SCOPED_TRACE(chip);
      const std::uint64_t serial = 1000 + static_cast<std::uint64_t>(chip) - 2;
      EXPECT_EQ(printed[chip - 1],
                "chip " + std::to_string(chip) + ": PASS serial " + std::to_string(serial));
      std::string want = line.image;
      for (int i = 0; i < 4; ++i) want[0x7FF0 + i] = static_cast<char>((serial >> (8 * i)) & 0xFF);
      EXPECT_TRUE(held[chip - 1] == want) << "chip " << chip << " holds other bytes";
    }
    EXPECT_TRUE(printed[4].starts_with("station: 4 tried, 3 passed, 1 failed (write failed 1)"))
        << printed[4];
  }
}

// The same at the console: the operator's key closes the write's failure box, and the flow's own
// ping after it reads one answer of several; the station's next chips must not take the others.
TEST(StationRun, StrayCommandLinesAfterAFailureTheOperatorSawAreNoAnswersEither) {
  std::string image(0x8000, '\0');
  for (std::size_t i = 0; i < image.size(); ++i) image[i] = static_cast<char>(i * 7 + i / 251);
  for (std::size_t i = 0x100; i < 0x200; ++i) image[i] = "z\r"[i % 2];
  Line line("", image);
  Rig rig("chip=HN27C256HG,inserts=blank,at=1/failat=256,at=1/drainbytes=0");
  LaunchOptions launch = line.launch({});
  StationLaunch station;
  std::string error;
  ASSERT_TRUE(prepareStation(launch, station, error)) << error;
  std::ostringstream lines;
  station.setup.lines = &lines;
  rig.keys()
      .key(kKeyEnter)  // chip 1
      .key(kKeyEnter)  // its failure's box
      .key(kKeyEnter)  // chip 2
      .key(kKeyEnter)  // chip 3
      .key(kKeyEsc);
  RunResult result = rig.runStation(launch, station);
  EXPECT_EQ(result.exitCode, 0) << rig.errorOutput();
  const std::vector<std::string> printed = linesOf(lines.str());
  ASSERT_EQ(printed.size(), 4u) << lines.str();
  EXPECT_TRUE(printed[0].starts_with("chip 1: FAIL write failed")) << printed[0];
  EXPECT_EQ(printed[1], "chip 2: PASS serial 1000");
  EXPECT_EQ(printed[2], "chip 3: PASS serial 1001");
  EXPECT_TRUE(printed[3].starts_with("station: 3 tried, 2 passed, 1 failed (write failed 1)"))
      << printed[3];
}

// The station pings after a failed chip until the programmer answers the greeting alone, a few
// times at most: one that never does stops the run as a link fault, saying why, and the chip
// after it is not tried. Start-up greets once; the pings are the greetings after it.
struct UnansweredPings {
  const char* name;
  int pings;        // the first pings after the failure answered so
  const char* how;  // as enq=K:HOW says
  int exitCode;
};
const UnansweredPings kUnansweredPings[] = {
    {"NAK to seven pings, ACK to the eighth", 7, "nak", 0},
    {"NAK to eight pings", 8, "nak", 3},
    {"no answer to eight pings", 8, "none", 3},
};

TEST(StationRun, StopsWhenThePingsAfterAFailedChipGetNoCleanAnswer) {
  for (const UnansweredPings& c : kUnansweredPings) {
    SCOPED_TRACE(c.name);
    Line line;
    std::string options = "chip=HN27C256HG,inserts=blank,at=1/failat=40";
    for (int k = 2; k < 2 + c.pings; ++k) options += ",enq=" + std::to_string(k) + ":" + c.how;
    Rig rig(options);
    LaunchOptions launch = line.launch({"--no-prompt", "--count=2"});
    StationLaunch station;
    std::string error;
    ASSERT_TRUE(prepareStation(launch, station, error)) << error;
    std::ostringstream lines;
    station.setup.lines = &lines;
    RunResult result = rig.runStation(launch, station);
    EXPECT_EQ(result.exitCode, c.exitCode) << rig.errorOutput();
    const std::vector<std::string> printed = linesOf(lines.str());
    ASSERT_GE(printed.size(), 2u) << lines.str();
    EXPECT_TRUE(printed[0].starts_with("chip 1: FAIL write failed")) << printed[0];
    const std::string why =
        "the programmer gave no clean answer to the greeting after chip 1 failed";
    if (c.exitCode == 0) {
      EXPECT_TRUE(printed[1].starts_with("chip 2: PASS")) << printed[1];
      EXPECT_EQ(rig.errorOutput().find(why), std::string::npos) << rig.errorOutput();
      continue;
    }
    ASSERT_EQ(printed.size(), 2u) << lines.str();
    EXPECT_TRUE(printed[1].starts_with("station: 1 tried, 0 passed, 1 failed (write failed 1)"))
        << printed[1];
    EXPECT_NE(printed[1].find("ended by link fault: " + why), std::string::npos) << printed[1];
    EXPECT_NE(rig.errorOutput().find("kt7: the station stopped: " + why + "\n"), std::string::npos)
        << rig.errorOutput();
    const json run = json::parse(readText(line.dir.path + "/reports/run.json"));
    EXPECT_EQ(run["counts"]["tried"], 1);
    EXPECT_EQ(run["exit_code"], 3);
    EXPECT_EQ(run["ended_by"], "link fault: " + why);
  }
}

// A signal in the middle of a chip's write ends the run, after that chip's own records and the
// run's report: every chip tried is in the log.
TEST(StationRun, ASignalInAChipStillRecordsIt) {
  Line line;
  Rig rig("chip=HN27C256HG,inserts=blank");
  LaunchOptions launch = line.launch({"--no-prompt", "--count=5"});
  StationLaunch station;
  std::string error;
  ASSERT_TRUE(prepareStation(launch, station, error)) << error;
  std::ostringstream lines;
  station.setup.lines = &lines;
  bool sent = false;
  rig.pc.clock.onIdle([&] {
    const auto& step = rig.kt().record.step;
    if (sent || !rig.hasProgrammer() || rig.programmer().chipsInserted() != 3 || !step ||
        step->step.kind != ChipStepKind::kWrite || rig.kt().progress.cells < 3)
      return;
    sent = true;
    throw platform::Terminated{SIGTERM};
  });
  RunResult result = rig.runStation(launch, station);
  EXPECT_EQ(result.exitCode, 128 + SIGTERM);
  const std::vector<std::string> printed = linesOf(lines.str());
  ASSERT_EQ(printed.size(), 4u) << lines.str();
  EXPECT_TRUE(printed[2].starts_with("chip 3: FAIL stopped serial 1002")) << printed[2];
  EXPECT_NE(printed[3].find("ended by signal 15"), std::string::npos) << printed[3];
  const std::vector<std::string> log = linesOf(readText(line.dir.path + "/chips.csv"));
  ASSERT_EQ(log.size(), 4u);
  EXPECT_EQ(fieldsOf(log[3])[11], "stopped");
  EXPECT_EQ(fieldsOf(log[3])[7], "1002");
  const json run = json::parse(readText(line.dir.path + "/reports/run.json"));
  EXPECT_EQ(run["counts"]["tried"], 3);
  EXPECT_EQ(run["exit_code"], 128 + SIGTERM);
  EXPECT_TRUE(rig.spillFiles().empty());
}

// A chip's report is never replaced: a second run whose names repeat stops at the first chip
// whose report exists, with exit code 4, and the report there stays as it was.
TEST(StationRun, NeverReplacesAReport) {
  Line line;
  std::string first;
  for (int run = 1; run <= 2; ++run) {
    SCOPED_TRACE(run);
    Rig rig("chip=HN27C256HG,inserts=blank");
    LaunchOptions launch = line.launch({"--no-prompt", "--count=2"});
    StationLaunch station;
    std::string error;
    ASSERT_TRUE(prepareStation(launch, station, error)) << error;
    RunResult result = rig.runStation(launch, station);
    const std::string report = line.dir.path + "/reports/chip-1-1000.json";
    if (run == 1) {
      EXPECT_EQ(result.exitCode, 0) << rig.errorOutput();
      first = readText(report);
      ASSERT_FALSE(first.empty());
      // The next run starts the sequence again, so that its first chip's name is taken.
      std::filesystem::remove(line.dir.path + "/line.serial");
      continue;
    }
    EXPECT_EQ(result.exitCode, 4);
    EXPECT_NE(rig.errorOutput().find("chip-1-1000.json: exists; a report is never replaced"),
              std::string::npos)
        << rig.errorOutput();
    EXPECT_EQ(readText(report), first);
    const json whole = json::parse(readText(line.dir.path + "/reports/run.json"));
    EXPECT_EQ(whole["counts"]["tried"], 2);  // the first run's: the second's name was taken
  }
}

// The command line may not change what the job holds, unless its operator_may says so.
struct CommandLineRefusal {
  const char* name;
  std::vector<std::string> options;
  const char* extra;  // more of the job
  const char* error;
};

const CommandLineRefusal kCommandLineRefusals[] = {
    {"a log of the operator's", {"--log=other.csv"}, "", "--log: the job"},
    {"a serial number of the operator's", {"--serial=0,1"}, "", "--serial comes from the job"},
    {"an ID check of the operator's", {"--check-id"}, "", "--check-id comes from the job"},
    {"batch words beside the job", {"T=AM27C256", "P"}, "", "cannot come with --job"},
    {"a report name for all chips",
     {"--report=all.json"},
     "operator_may = [\"report\"]\n",
     "each need a name of their own"},
};

TEST(StationRun, RefusesACommandLineThatChangesTheJob) {
  for (const CommandLineRefusal& c : kCommandLineRefusals) {
    SCOPED_TRACE(c.name);
    Line line(c.extra);
    LaunchOptions launch = line.launch(c.options);
    std::string error = launch.error;
    if (error.empty()) {
      StationLaunch station;
      EXPECT_FALSE(prepareStation(launch, station, error));
    }
    EXPECT_NE(error.find(c.error), std::string::npos) << error;
  }
  // What the job allows is taken.
  Line line("operator_may = [\"log\"]\n");
  LaunchOptions launch = line.launch({"--log=" + line.dir.path + "/mine.csv", "COM=2"});
  ASSERT_EQ(launch.error, "");
  StationLaunch station;
  std::string error;
  ASSERT_TRUE(prepareStation(launch, station, error)) << error;
  EXPECT_EQ(station.job.log, line.dir.path + "/mine.csv");
  EXPECT_EQ(stationWords(launch, station).front(), "COM=2");
  // The station options need a job.
  const char* argv[] = {"kt7", "--count=3"};
  EXPECT_EQ(parseLaunchOptions(2, argv).error, "--count needs --job=FILE");
}

}  // namespace
}  // namespace kt7::test
