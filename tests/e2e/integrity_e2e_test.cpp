// A few cases of the integrity oracle in real time: the built kt7, headless, against kt7-sim on
// a pseudo-terminal, reading a chip over a line that spoils bytes. A run that exits 0 saved
// exactly the chip's bytes, and its report's Check_Sum and SHA-256 are theirs; any other run
// fails openly, with exit code 3 and the failure in its report.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <fstream>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "e2e/headless_kt7.h"
#include "e2e/image_bytes.h"
#include "e2e/kt7_on_terminal.h"
#include "harness/sim_process.h"

namespace kt7::e2e {
namespace {

using nlohmann::json;
using std::chrono::milliseconds;

// sha256sum's word for a file.
std::string sha256Of(const std::string& path) {
  const std::string command = "sha256sum '" + path + "'";
  FILE* p = popen(command.c_str(), "r");
  if (p == nullptr) return "";
  char line[200] = {};
  if (std::fgets(line, sizeof line, p) == nullptr) line[0] = 0;
  pclose(p);
  return std::string(line).substr(0, 64);
}

struct RealTimeCase {
  const char* name;
  const char* sim;  // beyond the chip; the seed is added
  unsigned seed;
};

const RealTimeCase kCases[] = {
    {"block read, bit errors", "ber=5e-5", 1},
    {"block read, a byte spoilt", "readbad=20000", 4},
    {"stream read, a byte spoilt", "readbad=7000,noblock", 5},
};

TEST(IntegrityInRealTime, ExitZeroMeansTheChipsBytes) {
  for (const RealTimeCase& c : kCases) {
    SCOPED_TRACE(std::string(c.name) + " / " + c.sim + " / seed " + std::to_string(c.seed));
    TempDir tmp;
    const std::vector<char> chip = randomBytes(0x8000, c.seed);
    const std::string chipFile = tmp.path + "/chip.bin", saved = tmp.path + "/read.bin";
    const std::string report = tmp.path + "/report.json";
    std::ofstream(chipFile, std::ios::binary).write(chip.data(), std::ssize(chip));
    test::SimProcess sim(
        {"chip=D27C256", "in=" + chipFile, std::string(c.sim), "seed=" + std::to_string(c.seed)});
    ASSERT_TRUE(sim.device().starts_with("/dev/")) << sim.device();
    HeadlessKt7 kt7(tmp, {"KT7_COM1=" + sim.device()},
                    {"--report=" + report, "T=D27C256", "R", "S=" + saved + ",0,7FFF", "Q"});
    const std::optional<int> code = kt7.waitForExit(milliseconds(180'000));
    ASSERT_TRUE(code) << "the run did not end: " << kt7.err();
    std::ifstream in(report);
    const json r = json::parse(in, nullptr, false);
    ASSERT_FALSE(r.is_discarded()) << "no report";
    const json& read = r["words"][1];
    if (*code != 0) {
      EXPECT_EQ(*code, 3) << kt7.err();
      EXPECT_EQ(read["result"], "failed") << read;
      continue;
    }
    EXPECT_TRUE(fileBytes(saved) == chip) << "exit 0, and the saved file is not the chip";
    EXPECT_EQ(read["sha256"], sha256Of(chipFile));
    std::uint32_t sum = 0;
    for (char b : chip) sum += static_cast<std::uint8_t>(b);
    EXPECT_EQ(read["checksum"], sum & 0xFFFF);
  }
}

}  // namespace
}  // namespace kt7::e2e
