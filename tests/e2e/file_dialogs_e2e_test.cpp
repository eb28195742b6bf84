// F1 and F2 as the operator meets them in a terminal: a file picked in the chooser, loaded,
// saved in another format, and a file that cannot be read.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "e2e/kt7_on_terminal.h"

namespace kt7::e2e {
namespace {

// A record line: the mark, the count, the address and data bytes, and the checksum (Intel: the
// two's complement; Motorola: the one's complement of the sum).
std::string record(const char* mark, int countExtra, int addressBytes, unsigned address,
                   const std::string& data, bool intel, const char* type = "") {
  std::string fields;
  char hex[8];
  int count = static_cast<int>(data.size()) + countExtra;
  unsigned sum = static_cast<unsigned>(count);
  std::snprintf(hex, sizeof hex, "%02X", count);
  fields += hex;
  for (int i = addressBytes - 1; i >= 0; --i) {
    unsigned b = (address >> (8 * i)) & 0xFF;
    sum += b;
    std::snprintf(hex, sizeof hex, "%02X", b);
    fields += hex;
  }
  fields += type;
  for (char c : data) {
    auto b = static_cast<unsigned char>(c);
    sum += b;
    std::snprintf(hex, sizeof hex, "%02X", b);
    fields += hex;
  }
  std::snprintf(hex, sizeof hex, "%02X", (intel ? 0x100 - (sum & 0xFF) : ~sum) & 0xFF);
  return mark + fields + hex;
}

// The child's own directory, current for the program.
struct WorkDir : TempDir {
  void make(const std::string& name, const std::string& bytes) const {
    std::ofstream(path + "/" + name, std::ios::binary) << bytes;
  }
  std::string read(const std::string& name) const {
    std::ifstream in(path + "/" + name, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
  }
};

std::unique_ptr<PtyScreen> startKt7In(const WorkDir& dir, const TempDir& tmp) {
  std::string where = dir.path;
  return PtyScreen::startFunction(
      [where] {
        if (::chdir(where.c_str()) != 0) return 126;
        char binary[] = KT7_BINARY;
        char sim[] = "--sim";
        char* argv[] = {binary, sim, nullptr};
        execv(binary, argv);
        return 127;
      },
      {.env = kt7Environment(tmp)});
}

const std::string kData = [] {
  std::string bytes;
  for (int i = 0; i < 16; ++i) bytes += static_cast<char>(i * 0x11);
  return bytes;
}();

// F1: Enter on the empty name shows the chooser, the HEX file is picked there and loaded; the
// status panel shows its name and load range. F2 saves that range as Motorola S records.
TEST(FileDialogsOnTerminal, LoadsThroughTheChooserAndSavesAsMotorola) {
  TempDir tmp;
  WorkDir dir;
  dir.make("IMG.HEX", record(":", 0, 2, 0x100, kData, true, "00") + "\n:00000001FF\n");
  dir.make("NOTES.TXT", "notes");
  auto pty = startKt7In(dir, tmp);
  passBanner(*pty);

  pty->send(keys::kF1);
  ASSERT_TRUE(pty->waitForText(3, 2, " Load file name = *.*")) << pty->dump();
  pty->send(keys::kEnter);
  ASSERT_TRUE(pty->waitForText(4, 4, " Select file.")) << pty->dump();
  EXPECT_EQ(pty->text(5, 4, 47), "<.           >  <..          >  IMG.HEX        ");
  EXPECT_EQ(pty->text(6, 4, 9), "NOTES.TXT");
  EXPECT_EQ(pty->cell(5, 4).pcAttr(), 0x70);
  pty->send(keys::kRight);
  pty->send(keys::kRight);
  ASSERT_TRUE(pty->waitUntil([&] { return pty->cell(5, 36).pcAttr() == 0x70; })) << pty->dump();
  pty->send(keys::kEnter);
  ASSERT_TRUE(pty->waitForText(5, 2, " Load offset = 000000")) << pty->dump();
  EXPECT_EQ(pty->text(3, 20, static_cast<int>(dir.path.size()) + 8), dir.path + "/IMG.HEX");
  pty->send(keys::kEnter);
  ASSERT_TRUE(pty->waitForTextAnywhere("Are you sure? (Y/N) Y")) << pty->dump();
  pty->send("y");
  ASSERT_TRUE(pty->waitForText(12, 68, "IMG.HEX")) << pty->dump();
  EXPECT_EQ(pty->text(13, 70, 7), "000100-");
  EXPECT_EQ(pty->text(14, 73, 6), "00010F");
  EXPECT_EQ(pty->text(2, 3, 18), "1. ROM_TYPE_SELECT");  // the menu is back

  pty->send(keys::kF2);
  ASSERT_TRUE(pty->waitForText(3, 2, " Save file name = ")) << pty->dump();
  pty->send("OUT.S\r");
  ASSERT_TRUE(pty->waitForText(6, 7, "Select file format.")) << pty->dump();
  pty->send(keys::kDown);
  pty->send(keys::kDown);
  ASSERT_TRUE(pty->waitUntil([&] { return pty->cell(9, 6).pcAttr() == 0x70; })) << pty->dump();
  pty->send(keys::kEnter);
  ASSERT_TRUE(pty->waitForText(5, 2, " Format = Motorola S")) << pty->dump();
  pty->send("100\r10F\r");
  ASSERT_TRUE(pty->waitForTextAnywhere("Are you sure? (Y/N) Y")) << pty->dump();
  pty->send("y");
  ASSERT_TRUE(pty->waitForText(3, 3, "2. BLANK_CHECK")) << pty->dump();

  pty->send("q\r");
  EXPECT_EQ(pty->waitForExit(), 0);
  EXPECT_TRUE(pty->restored());
  EXPECT_EQ(dir.read("OUT.S"), record("S1", 3, 2, 0x100, kData, false) + "\r\n" +
                                   record("S9", 3, 2, 0x100, "", false) + "\r\n");
  EXPECT_FALSE(tmp.hasSpillFiles());
}

// A file that opens but cannot be read: the box says so with the system's reason, one key
// takes it away, and the menu has the keyboard again.
TEST(FileDialogsOnTerminal, AFileThatCannotBeReadSaysWhy) {
  TempDir tmp;
  WorkDir dir;
  auto pty = startKt7In(dir, tmp);
  passBanner(*pty);

  pty->send(keys::kF1);
  ASSERT_TRUE(pty->waitForText(3, 2, " Load file name = *.*")) << pty->dump();
  pty->send("\\proc\\self\\mem\r");
  ASSERT_TRUE(pty->waitForText(5, 2, " Load offset = 000000")) << pty->dump();
  pty->send("\r");
  ASSERT_TRUE(pty->waitForTextAnywhere("Are you sure? (Y/N) Y")) << pty->dump();
  pty->send("y");
  ASSERT_TRUE(pty->waitForText(5, 10, " Can not read the file.")) << pty->dump();
  EXPECT_EQ(pty->text(6, 10, 19), " Input/output error");
  EXPECT_EQ(pty->text(7, 10, 15), " Press any key.");
  pty->send("x");
  ASSERT_TRUE(pty->waitForText(5, 3, "4. VERIFY")) << pty->dump();
  EXPECT_EQ(pty->text(12, 68, 12), std::string(12, ' '));  // no file shown as loaded

  pty->send("q\r");
  EXPECT_EQ(pty->waitForExit(), 0);
  EXPECT_TRUE(pty->restored());
  EXPECT_FALSE(tmp.hasSpillFiles());
}

}  // namespace
}  // namespace kt7::e2e
