// The block-sum verify that meets a byte in place of a block's letter, as the operator meets it:
// the communication error, and the verify has failed, whatever the data are. A batch stops
// there: on a terminal the program stays at the menu, without a terminal the run ends with exit
// code 3.
#include <gtest/gtest.h>

#include <string>

#include "e2e/kt7_on_terminal.h"
#include "e2e/pty_screen.h"
#include "e2e/shell_run.h"

namespace kt7::e2e {
namespace {

// The chip and the buffer are both blank: every block matches, and only the stray byte fails.
const std::string kSim = "--sim=clock=virtual,chip=D27C256,sumstray=3";

TEST(StrayLetterInTheSumVerify, FailsTheVerifyAndStopsTheBatch) {
  TempDir tmp;
  auto pty = startKt7(tmp, {kSim, "T=D27C256", "V", "Q"});
  ASSERT_TRUE(pty->waitForText(5, 10, "Comunication error occured!")) << pty->dump();
  pty->send("x");
  // The batch stopped at the failed verify: Q did not run, the menu waits for the operator.
  ASSERT_TRUE(pty->waitForText(4, 3, "3. WRITE")) << pty->dump();
  EXPECT_FALSE(pty->waitForExit(std::chrono::milliseconds(500))) << pty->dump();
  pty->send("q\r");
  EXPECT_EQ(pty->waitForExit(), 0);
  EXPECT_TRUE(pty->restored());

  Shell shell = runShell(std::string(KT7_BINARY) + " " + kSim + " T=D27C256 V Q", tmp);
  EXPECT_EQ(shell.exitCode, 3);
  EXPECT_NE(shell.out.find("Comunication error occured!"), std::string::npos) << shell.out;
  EXPECT_NE(shell.err.find("the batch stopped at \"V\""), std::string::npos) << shell.err;
}

}  // namespace
}  // namespace kt7::e2e
