// An erase as the operator meets it in a terminal: F8 on a flash device, the warning, the bar
// while the programmer works, and the erased chip left in the simulator's out file.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <vector>

#include "e2e/kt7_on_terminal.h"

namespace kt7::e2e {
namespace {

TEST(EraseOnTerminal, F8ErasesTheWholeDeviceAfterTheWarning) {
  TempDir tmp;
  const std::filesystem::path dir = tmp.path;
  std::vector<char> chip(0x40000, 0x00);
  std::ofstream(dir / "in.bin", std::ios::binary).write(chip.data(), std::ssize(chip));

  // Real time, with an erase slow enough to be watched.
  std::string sim = "--sim=erasetime=2500,chip=AT49F020,in=" + (dir / "in.bin").string() +
                    ",out=" + (dir / "out.bin").string();
  auto pty = startKt7(tmp, {sim, "T=AT49F020"});
  ASSERT_TRUE(pty->waitForText(2, 68, "AT49F020", std::chrono::seconds(90))) << pty->dump();

  pty->send(keys::kF8);
  ASSERT_TRUE(pty->waitForText(2, 4, " ERASE ")) << pty->dump();
  ASSERT_TRUE(pty->waitForText(4, 4, "All data in flash memory will be erased!")) << pty->dump();
  pty->send("Y");
  ASSERT_TRUE(pty->waitForText(6, 4, "ERASING")) << pty->dump();
  // The device reports no steps of its own: half the bar at once.
  std::string half;
  for (int i = 0; i < 20; ++i) half += "\u2588";
  ASSERT_TRUE(pty->waitForText(11, 3, half)) << pty->dump();
  EXPECT_EQ(pty->text(11, 23, 1), " ");
  // When it has finished the menu is back.
  ASSERT_TRUE(pty->waitForText(4, 3, "3. WRITE", std::chrono::seconds(90))) << pty->dump();
  pty->send("q\r");
  EXPECT_EQ(pty->waitForExit(), 0);
  EXPECT_TRUE(pty->restored());
  EXPECT_FALSE(tmp.hasSpillFiles());

  std::ifstream out(dir / "out.bin", std::ios::binary);
  std::vector<char> after((std::istreambuf_iterator<char>(out)), std::istreambuf_iterator<char>());
  EXPECT_EQ(after, std::vector<char>(0x40000, static_cast<char>(0xFF)));
}

}  // namespace
}  // namespace kt7::e2e
