// The real serial path end to end: the built kt7, headless, against kt7-sim on a pseudo-terminal
// through the termios backend; and a batch run that meets a failure and has no key to answer it.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <vector>

#include "e2e/shell_run.h"
#include "harness/sim_process.h"

namespace kt7::e2e {
namespace {

std::vector<char> randomBytes(std::size_t n, std::uint32_t seed) {
  std::vector<char> bytes(n);
  for (char& b : bytes) {
    seed = seed * 1664525u + 1013904223u;
    b = static_cast<char>(seed >> 24);
  }
  return bytes;
}

std::vector<char> readFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// A 32 KiB device whose lower half holds an image and whose upper half is blank: the lower half
// is read into the buffer and written to the upper half, then the whole device is read and its
// data verified against the buffer (every byte sent and compared by the programmer). The chip
// kt7-sim leaves in its out= file, and the checksum of the buffer's bytes on the final screen,
// show both transfers byte for byte.
TEST(SerialPath, WriteVerifyAndReadAWhole32KiBDevice) {
  TempDir tmp;
  std::vector<char> half = randomBytes(0x4000, 7);
  std::vector<char> in = half;
  in.resize(0x8000, static_cast<char>(0xFF));
  std::vector<char> want = half;
  want.insert(want.end(), half.begin(), half.end());
  const std::string inFile = tmp.path + "/in.bin", outFile = tmp.path + "/out.bin";
  std::ofstream(inFile, std::ios::binary).write(in.data(), std::ssize(in));

  // Firmware 39 verifies the data byte by byte; without block mode the read is one stream.
  test::SimProcess sim({"fw=39", "noblock", "in=" + inFile, "out=" + outFile});
  ASSERT_TRUE(sim.device().starts_with("/dev/")) << sim.device();
  Shell shell = runShell("KT7_COM1=" + sim.device() + " " + KT7_BINARY +
                             " T=HN27C256HG R=0,3FFF,0 W=4000,7FFF,0 R=0,7FFF,0 V=0,7FFF,0 Q",
                         tmp);
  EXPECT_EQ(shell.exitCode, 0) << shell.err << shell.out;
  EXPECT_EQ(shell.err, "");
  // kt7-sim ends when the program has closed the line, and leaves the chip in its out= file.
  EXPECT_EQ(sim.waitForExit(std::chrono::seconds(10)), 0);
  std::vector<char> chip = readFile(outFile);
  EXPECT_TRUE(chip == want) << "the chip differs from the image";

  // The verify's checksum is the sum of the buffer bytes it sent: those of the image.
  unsigned sum = 0;
  for (char b : want) sum += static_cast<unsigned char>(b);
  char shown[8];
  std::snprintf(shown, sizeof shown, "%04X", sum & 0xFFFF);
  std::istringstream screen(shell.out);
  std::string row;
  for (int r = 1; r <= 10; ++r) std::getline(screen, row);
  EXPECT_NE(row.find(shown), std::string::npos) << row;
  // The buffer panel shows the image's first bytes.
  char first[32];
  std::snprintf(first, sizeof first, "000000 : %02X %02X %02X %02X",
                static_cast<unsigned char>(want[0]), static_cast<unsigned char>(want[1]),
                static_cast<unsigned char>(want[2]), static_cast<unsigned char>(want[3]));
  EXPECT_NE(shell.out.find(first), std::string::npos) << shell.out;
  EXPECT_FALSE(tmp.hasSpillFiles());
}

// One failing case of the fault matrix as a headless batch run: the write's "Can not execute."
// waits for a key that cannot come, and the run ends with exit code 3 after its shutdown.
TEST(SerialPath, AFailingBatchRunWithoutKeysExits3) {
  TempDir tmp;
  Shell shell = runShell(
      std::string(KT7_BINARY) + " --sim=clock=virtual,refuse=W T=HN27C256HG W=100,4FF,100 Q", tmp);
  EXPECT_EQ(shell.exitCode, 3);
  EXPECT_EQ(shell.err, kNoKeySource);
  EXPECT_NE(shell.out.find("Can not execute."), std::string::npos) << shell.out;
  EXPECT_NE(shell.out.find("Pless any key."), std::string::npos) << shell.out;
  EXPECT_FALSE(tmp.hasSpillFiles());
}

}  // namespace
}  // namespace kt7::e2e
