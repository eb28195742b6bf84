// The data operations as an operator meets them in a terminal: a chip read into the buffer
// panel, written back and verified, and the chip's contents left in the simulator's out file.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <vector>

#include "e2e/pty_screen.h"

namespace kt7::e2e {
namespace {

TEST(DataOperationsOnTerminal, ReadShowsTheChipAndWriteVerifyKeepsIt) {
  char pattern[] = "/tmp/kt7-e2e-ops-XXXXXX";
  std::filesystem::path dir = mkdtemp(pattern);
  std::vector<char> chip(0x8000);
  for (std::size_t a = 0; a < chip.size(); ++a) chip[a] = static_cast<char>(a * 7);
  std::ofstream(dir / "in.bin", std::ios::binary).write(chip.data(), std::ssize(chip));

  std::string sim = "--sim=clock=virtual,prog=0,in=" + (dir / "in.bin").string() +
                    ",out=" + (dir / "out.bin").string();
  auto pty = PtyScreen::start({KT7_BINARY, sim}, {.env = {"KT7_BEEP=off", "TMP=" + dir.string()}});
  ASSERT_TRUE(pty->waitForText(16, 5, " KT-7 Control Program for IBM-PC/AT Ver.4.22 "))
      << pty->dump();
  pty->send("5\r");
  ASSERT_TRUE(pty->waitForText(2, 4, " READ ")) << pty->dump();
  ASSERT_TRUE(pty->waitForText(4, 4, "ROM start address   = 000000")) << pty->dump();
  pty->send("\r\r\r");
  ASSERT_TRUE(pty->waitForText(8, 4, " Are you sure? (Y/N) Y")) << pty->dump();
  pty->send("Y");
  // The buffer panel shows the chip's first bytes; the menu is back.
  ASSERT_TRUE(pty->waitForText(19, 2, "000000 : 00 07 0E 15 1C 23 2A 31")) << pty->dump();
  ASSERT_TRUE(pty->waitForText(4, 3, "3. WRITE")) << pty->dump();

  pty->send("7\r");
  ASSERT_TRUE(pty->waitForText(2, 4, " WRITE -> VERIFY ")) << pty->dump();
  pty->send("\r\r\rY");
  ASSERT_TRUE(pty->waitForText(4, 3, "3. WRITE")) << pty->dump();
  pty->send("q\r");
  EXPECT_EQ(pty->waitForExit(), 0);
  EXPECT_TRUE(pty->restored());

  std::ifstream out(dir / "out.bin", std::ios::binary);
  std::vector<char> after((std::istreambuf_iterator<char>(out)), std::istreambuf_iterator<char>());
  EXPECT_EQ(after, chip);
  std::error_code ignored;
  std::filesystem::remove_all(dir, ignored);
}

}  // namespace
}  // namespace kt7::e2e
