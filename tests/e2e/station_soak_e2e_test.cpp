// Three stations on one sequence of serial numbers, each programming chips one after the other
// against a kt7-sim of its own, in real time, with faults mixed in: chips of another part, writes
// and verifies that fail, SIGTERM at any moment. Whatever happened, no number is in two chips,
// none is lost but those spent on a failed chip or held by a run, every report is whole and
// named apart, and the log has one line for each chip tried, with the reason of each failure.
// KT7_SOAK_CHIPS sets the chips per station (default 5; the full run is 20).
#include <gtest/gtest.h>
#include <signal.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <mutex>
#include <nlohmann/json.hpp>
#include <random>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "e2e/headless_kt7.h"
#include "harness/sim_process.h"

namespace kt7::e2e {
namespace {

using nlohmann::json;
using std::chrono::milliseconds;

constexpr std::uint64_t kFirst = 5000;
constexpr std::size_t kChipSize = 0x2000;  // Am27C64A
constexpr std::size_t kSerialAt = 0x10;

std::string slurp(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

enum class Fault { none, wrongId, failedWrite, failedVerify, sigterm };

struct Chip {
  int station = 0, index = 0;
  Fault fault = Fault::none;
  int exitCode = -1;
  std::string contents;  // the chip after the run
};

int chipsPerStation() {
  const char* n = std::getenv("KT7_SOAK_CHIPS");
  return n != nullptr && std::atoi(n) > 0 ? std::atoi(n) : 5;
}

// One station: its chips in turn, each fault drawn from the station's own seed.
void runStation(const TempDir& shared, int station, int chips, std::vector<Chip>& done,
                std::mutex& lock) {
  TempDir own;
  std::mt19937 random(1000u + static_cast<unsigned>(station));
  for (int i = 0; i < chips; ++i) {
    Chip chip;
    chip.station = station;
    chip.index = i;
    const int draw = static_cast<int>(random() % 10);
    chip.fault = draw < 4   ? Fault::none
                 : draw < 5 ? Fault::wrongId
                 : draw < 6 ? Fault::failedWrite
                 : draw < 7 ? Fault::failedVerify
                            : Fault::sigterm;
    const std::string out = own.path + "/chip.bin";
    std::filesystem::remove(out);
    std::vector<std::string> sim = {"chip=Am27C64A", "out=" + out};
    // Faults away from the number's own bytes, before them and after them.
    const unsigned at = random() % 2 ? static_cast<unsigned>(random() % kSerialAt)
                                     : 0x20 + static_cast<unsigned>(random() % (kChipSize - 0x20));
    char option[40];
    if (chip.fault == Fault::wrongId) sim.push_back("id=010016");
    if (chip.fault == Fault::failedWrite) {
      std::snprintf(option, sizeof option, "failat=%u", at);
      sim.push_back(option);
    }
    if (chip.fault == Fault::failedVerify) {
      std::snprintf(option, sizeof option, "verifyfail=%X", at);
      sim.push_back(option);
    }
    test::SimProcess programmer(sim);
    ASSERT_FALSE(programmer.device().empty());
    HeadlessKt7 kt7(
        own, {"KT7_COM1=" + programmer.device()},
        {"--check-id", "--serial=10," + std::to_string(kFirst) + ",4,le",
         "--serial-file=" + shared.path + "/serial", "--log=" + shared.path + "/chips.csv",
         "--report=" + shared.path + "/reports/chip-{serial}-{host}-{pid}-{time}.json",
         "T=Am27C64A", "L=" + shared.path + "/image.bin", "P", "Q"});
    if (chip.fault == Fault::sigterm) {
      std::this_thread::sleep_for(milliseconds(random() % 2500));
      kt7.signal(SIGTERM);
    }
    std::optional<int> code = kt7.waitForExit(milliseconds(120'000));
    ASSERT_TRUE(code.has_value()) << "station " << station << " chip " << i << " never ended";
    chip.exitCode = *code;
    programmer.signal(SIGTERM);
    ASSERT_TRUE(programmer.waitForExit(milliseconds(30'000)).has_value());
    chip.contents = slurp(out);
    std::lock_guard<std::mutex> guard(lock);
    done.push_back(chip);
  }
}

TEST(StationSoak, ThreeStationsShareOneSequenceThroughFaults) {
  TempDir shared;
  std::filesystem::create_directory(shared.path + "/reports");
  std::mt19937 random(77);
  std::string image(kChipSize, '\0');
  for (char& c : image) c = static_cast<char>(random());
  std::ofstream(shared.path + "/image.bin", std::ios::binary) << image;
  const int chips = chipsPerStation();
  std::vector<Chip> done;
  std::mutex lock;
  std::vector<std::thread> stations;
  for (int s = 0; s < 3; ++s)
    stations.emplace_back([&, s] { runStation(shared, s, chips, done, lock); });
  for (std::thread& t : stations) t.join();
  ASSERT_EQ(done.size(), static_cast<std::size_t>(3 * chips));

  // The numbers in the chips: none twice.
  std::map<std::uint64_t, int> inChips;
  int good = 0;
  for (const Chip& c : done) {
    ASSERT_EQ(c.contents.size(), kChipSize);
    std::uint64_t n = 0;
    for (int k = 3; k >= 0; --k)
      n = n << 8 | static_cast<unsigned char>(c.contents[kSerialAt + static_cast<std::size_t>(k)]);
    if (n != 0xFFFFFFFF) {
      EXPECT_EQ(++inChips[n], 1) << n << " is in two chips";
    }
    if (c.exitCode == 0) {
      ++good;
      std::string expected = image;
      expected.replace(kSerialAt, 4, c.contents.substr(kSerialAt, 4));
      EXPECT_EQ(c.contents, expected) << "a chip that passed holds other bytes";
    }
  }

  // The reports: one a run (none was killed), named apart, whole.
  std::map<std::uint64_t, std::string> used, spent;
  std::multiset<std::uint64_t> freed;
  int reports = 0, tried = 0, failedTried = 0;
  for (const auto& entry : std::filesystem::directory_iterator(shared.path + "/reports")) {
    ++reports;
    json r = json::parse(slurp(entry.path().string()), nullptr, false);
    ASSERT_FALSE(r.is_discarded()) << entry.path();
    const json& p = r["words"][2];
    if (std::getenv("KT7_SOAK_SHOW"))
      std::cerr << entry.path().filename() << " " << r["exit_code"] << " " << p["result"] << " "
                << p["failure"] << " " << p["serial"] << "\n";
    // A signal after the verify passed fails the word, not the chip: its number is used.
    if (p["result"] != "not run") {
      ++tried;
      failedTried +=
          p["result"] != "ok" && !(p.contains("serial") && p["serial"]["state"] == "used");
    }
    if (!p.contains("serial")) continue;
    const std::uint64_t n = p["serial"]["number"];
    const std::string state = p["serial"]["state"];
    if (state == "used") {
      EXPECT_TRUE(used.emplace(n, entry.path()).second) << n << " used twice";
    }
    if (state == "spent") {
      EXPECT_TRUE(spent.emplace(n, entry.path()).second) << n << " spent twice";
    }
    if (state == "freed") freed.insert(n);
    EXPECT_NE(state, "reserved") << entry.path();
    if (state == "used") {
      EXPECT_EQ(inChips.count(n), 1u) << n << " used, and in no chip";
    }
  }
  EXPECT_EQ(reports, 3 * chips);
  for (const auto& [n, path] : used) EXPECT_EQ(spent.count(n), 0u) << n << " used and spent";

  // The state file: every number given out is used, spent, free again or held.
  const std::string state = slurp(shared.path + "/serial");
  std::istringstream lines(state);
  std::string line;
  std::uint64_t next = 0;
  std::set<std::uint64_t> free, held;
  while (std::getline(lines, line)) {
    std::istringstream words(line);
    std::string key;
    words >> key;
    if (key == "next") words >> next;
    if (key == "free")
      for (std::uint64_t n; words >> n;) free.insert(n);
    if (key == "reserved") {
      std::uint64_t n;
      words >> n;
      held.insert(n);
    }
  }
  EXPECT_TRUE(held.empty()) << state;  // no run was killed outright
  for (std::uint64_t n = kFirst; n < next; ++n)
    EXPECT_TRUE(used.count(n) + spent.count(n) + free.count(n) + held.count(n) == 1)
        << n << " is lost, or counted twice\n"
        << state;
  for (std::uint64_t n : free) EXPECT_EQ(inChips.count(n), 0u) << n << " is free and in a chip";
  for (std::uint64_t n : freed) EXPECT_EQ(inChips.count(n) > 0, used.count(n) > 0) << n;

  // The log: one line for each chip tried, a reason for each failed one.
  std::istringstream log(slurp(shared.path + "/chips.csv"));
  std::getline(log, line);
  EXPECT_EQ(line, "time,port,part,serial,sha256,result,reason");
  int logged = 0, failedLogged = 0;
  while (std::getline(log, line)) {
    if (std::getenv("KT7_SOAK_SHOW")) std::cerr << line << "\n";
    ++logged;
    if (line.find(",failed,") != std::string::npos) {
      ++failedLogged;
      EXPECT_FALSE(line.ends_with(",failed,")) << "no reason: " << line;
    } else {
      EXPECT_TRUE(line.ends_with(",ok,")) << line;
    }
  }
  EXPECT_EQ(logged, tried);
  EXPECT_EQ(failedLogged, failedTried);
  EXPECT_GT(good, 0);
  std::cerr << "[soak] " << done.size() << " chips, " << good << " good, " << used.size()
            << " numbers used, " << spent.size() << " spent, " << free.size() << " free, next "
            << next << "\n";
}

}  // namespace
}  // namespace kt7::e2e
