// Reads checked against the chip, as a script runs them: the built kt7, headless, on a line
// with bit errors, in virtual time. With the check a read saves exactly the chip's bytes or
// fails openly; --no-read-check keeps the data as they came.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "e2e/image_bytes.h"
#include "e2e/shell_run.h"

namespace kt7::e2e {
namespace {

std::vector<char> chipImage() {
  return randomBytes(0x8000, 11);
}

TEST(ReadCheck, AReadOverBitErrorsIsExactOrFailsOpenly) {
  struct Case {
    const char* name;
    const char* sim;      // beyond the chip and its contents
    const char* options;  // kt7's own
    bool checked;
  };
  // ber=1e-3 spoils a few bytes of every block of the check; ber=1e-5 a byte here and there.
  const Case cases[] = {
      {"blocks, 1e-3", "ber=1e-3", "", true},
      {"stream, 1e-3", "ber=1e-3,noblock", "", true},
      {"blocks, 1e-5", "ber=1e-5", "", true},
      {"stream, 1e-5", "ber=1e-5,noblock", "", true},
      {"blocks, 1e-3, unchecked", "ber=1e-3", "--no-read-check ", false},
      {"stream, 1e-5, unchecked", "ber=1e-5,noblock", "--no-read-check ", false},
  };
  TempDir tmp;
  const std::vector<char> image = chipImage();
  const std::string chip = tmp.path + "/chip.bin", saved = tmp.path + "/read.bin";
  std::ofstream(chip, std::ios::binary).write(image.data(), std::ssize(image));
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Runs whose start-up the bit errors spoilt never reach the read: the next seed is taken.
    int reads = 0, exact = 0, failed = 0, wrong = 0;
    for (int seed = 1; seed <= 12 && reads < 4; ++seed) {
      std::filesystem::remove(saved);
      Shell shell =
          runShell(std::string(KT7_BINARY) + " --sim=clock=virtual,chip=D27C256,in=" + chip + "," +
                       c.sim + ",seed=" + std::to_string(seed) + " " + c.options +
                       "T=D27C256 R S=" + saved + ",0,7FFF Q",
                   tmp);
      if (shell.err.find("the batch stopped at \"T=D27C256\"") != std::string::npos) continue;
      ++reads;
      if (shell.exitCode == 3) {
        ++failed;
        EXPECT_NE(shell.err.find("the batch stopped at \"R\""), std::string::npos) << shell.err;
        EXPECT_FALSE(std::filesystem::exists(saved));
        continue;
      }
      EXPECT_EQ(shell.exitCode, 0) << shell.err;
      ++(fileBytes(saved) == image ? exact : wrong);
    }
    EXPECT_EQ(reads, 4);
    if (c.checked) {
      // Never a success over wrong data; the check does find the errors.
      EXPECT_EQ(wrong, 0);
      EXPECT_GE(std::string(c.sim).starts_with("ber=1e-3") ? failed : exact, 1);
    } else {
      EXPECT_GE(wrong, 1);  // as the data came
    }
  }
}

}  // namespace
}  // namespace kt7::e2e
