// The real serial path end to end: the built kt7, headless, against kt7-sim on a pseudo-terminal
// through the termios backend; and a batch run that meets a failure and has no key to answer it.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <vector>

#include "e2e/image_bytes.h"
#include "e2e/shell_run.h"
#include "harness/sim_process.h"

namespace kt7::e2e {
namespace {

// The whole 32 KiB device through the termios backend and kt7-sim: an image loaded into the
// buffer is written and its data verified (every byte sent and compared by the programmer),
// then the device is read into the buffer's second half and saved. The chip kt7-sim leaves in
// its out= file and the saved read both equal the image, byte for byte.
TEST(SerialPath, WriteVerifyAndReadAWhole32KiBDevice) {
  TempDir tmp;
  std::vector<char> image = randomBytes(0x8000, 7);
  const std::string imageFile = tmp.path + "/image.bin", chipFile = tmp.path + "/chip.bin",
                    readFile_ = tmp.path + "/read.bin";
  std::ofstream(imageFile, std::ios::binary).write(image.data(), std::ssize(image));

  // Firmware 39 verifies the data byte by byte; without block mode the read is one stream.
  test::SimProcess sim({"fw=39", "noblock", "out=" + chipFile});
  ASSERT_TRUE(sim.device().starts_with("/dev/")) << sim.device();
  Shell shell =
      runShell("KT7_COM1=" + sim.device() + " " + KT7_BINARY + " T=HN27C256HG L=" + imageFile +
                   " W=0,7FFF,0 V=0,7FFF,0 R=0,7FFF,8000 S=" + readFile_ + ",8000,FFFF Q",
               tmp);
  EXPECT_EQ(shell.exitCode, 0) << shell.err << shell.out;
  // Standard error holds only the operations' progress lines, each ending well.
  EXPECT_EQ(shell.err.find("stopped"), std::string::npos) << shell.err;
  EXPECT_NE(shell.err.find("VERIFYING 100%"), std::string::npos) << shell.err;
  // kt7-sim serves until it is told to end, and leaves the chip in its out= file.
  sim.signal(SIGTERM);
  EXPECT_EQ(sim.waitForExit(std::chrono::seconds(60)), 0);
  EXPECT_TRUE(fileBytes(chipFile) == image) << "the chip differs from the image";
  EXPECT_TRUE(fileBytes(readFile_) == image) << "the saved read differs from the image";
  EXPECT_FALSE(tmp.hasSpillFiles());
}

// One failing case of the fault matrix as a headless batch run: the write's "Can not execute."
// waits for a key that cannot come, and the run ends with exit code 3 after its shutdown.
TEST(SerialPath, AFailingBatchRunWithoutKeysExits3) {
  TempDir tmp;
  Shell shell = runShell(
      std::string(KT7_BINARY) + " --sim=clock=virtual,refuse=W T=HN27C256HG W=100,4FF,100 Q", tmp);
  EXPECT_EQ(shell.exitCode, 3);
  EXPECT_TRUE(shell.err.ends_with(kNoKeySource)) << shell.err;
  EXPECT_NE(shell.err.find("the batch stopped at \"W=100,4FF,100\""), std::string::npos)
      << shell.err;
  EXPECT_NE(shell.out.find("Can not execute."), std::string::npos) << shell.out;
  EXPECT_NE(shell.out.find("Pless any key."), std::string::npos) << shell.out;
  EXPECT_FALSE(tmp.hasSpillFiles());
}

}  // namespace
}  // namespace kt7::e2e
