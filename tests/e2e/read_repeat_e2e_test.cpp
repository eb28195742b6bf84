// A weak old chip read with --read-repeat end to end, in real time: the built kt7, headless,
// against kt7-sim on a pseudo-terminal whose chip has weak cells. The read that ends well saves
// the chip's true bytes and its report names the unstable bytes; a 50/50 bit fails it openly.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>
#include <set>
#include <string>
#include <vector>

#include "e2e/image_bytes.h"
#include "e2e/shell_run.h"
#include "harness/sim_process.h"

namespace kt7::e2e {
namespace {

using nlohmann::json;

struct WeakChip {
  const char* name;
  const char* part;
  std::size_t size;
  std::vector<std::string> weak;  // weak= values
  bool settles;
};

TEST(ReadRepeatOnTheLine, SavesTheTrueBytesOrFailsNamingTheBit) {
  const WeakChip chips[] = {
      // 128 KiB: the read and the vote cross the buffer window's edge.
      {"bits that read true 9 times in 10",
       "D27C010",
       0x20000,
       {"0FFFF:3:0.9", "10000:6:0.9", "1ABCD:0:0.9", "00321:7:0.9"},
       true},
      // Three, so that the chance of all three settling (a few in a million) never decides.
      {"50/50 bits", "D27C256", 0x8000, {"4321:5:0.5", "4321:6:0.5", "4321:7:0.5"}, false},
  };
  for (const WeakChip& c : chips) {
    SCOPED_TRACE(c.name);
    TempDir tmp;
    const std::vector<char> image = randomBytes(c.size, 34);
    const std::string chipFile = tmp.path + "/chip.bin", saved = tmp.path + "/read.bin",
                      report = tmp.path + "/report.json";
    std::ofstream(chipFile, std::ios::binary).write(image.data(), std::ssize(image));
    std::vector<std::string> options = {"chip=" + std::string(c.part), "in=" + chipFile, "seed=3"};
    std::set<std::int64_t> weak;
    for (const std::string& w : c.weak) {
      options.push_back("weak=" + w);
      weak.insert(std::stoll(w.substr(0, w.find(':')), nullptr, 16));
    }
    test::SimProcess sim(options);
    ASSERT_TRUE(sim.device().starts_with("/dev/")) << sim.device();
    char range[16];
    std::snprintf(range, sizeof range, ",0,%zX", c.size - 1);
    Shell shell = runShell("KT7_COM1=" + sim.device() + " " + KT7_BINARY +
                               " --read-repeat=7 --report=" + report + " T=" + c.part +
                               " R S=" + saved + range + " Q",
                           tmp);
    EXPECT_NE(shell.err.find("repeated 7 times where unstable"), std::string::npos) << shell.err;
    std::ifstream in(report);
    const json r = json::parse(in, nullptr, false);
    ASSERT_FALSE(r.is_discarded());
    const json& step = r["words"][1]["steps"][0];
    ASSERT_TRUE(step.contains("stability")) << step.dump();
    const json& st = step["stability"];
    EXPECT_EQ(st["repeat"], 7);
    EXPECT_EQ(st["piece_bytes"], 128);
    for (const json& u : st["unstable"]) {
      EXPECT_TRUE(weak.count(u["device_address"].get<std::int64_t>())) << u.dump();
      EXPECT_GE(u["readings"].size(), 10u);
      EXPECT_TRUE(u["sums_varied"].is_boolean()) << u.dump();
    }
    if (c.settles) {
      EXPECT_EQ(shell.exitCode, 0) << shell.err;
      EXPECT_TRUE(st["settled"].get<bool>());
      EXPECT_TRUE(fileBytes(saved) == image) << "the saved read differs from the chip";
    } else {
      EXPECT_EQ(shell.exitCode, 3) << shell.err;
      EXPECT_NE(shell.err.find(" of 004321 did not settle"), std::string::npos) << shell.err;
      EXPECT_NE(shell.out.find("NG : 004321"), std::string::npos) << shell.out;
      EXPECT_FALSE(std::filesystem::exists(saved));
      ASSERT_EQ(st["unstable"].size(), 1u);
      EXPECT_TRUE(st["unstable"][0]["chosen"].is_null());
      const int unsettled = st["unstable"][0]["unsettled_bits"].get<int>();
      EXPECT_NE(unsettled, 0);
      EXPECT_EQ(unsettled & ~0xE0, 0);
    }
    EXPECT_FALSE(tmp.hasSpillFiles());
  }
}

}  // namespace
}  // namespace kt7::e2e
