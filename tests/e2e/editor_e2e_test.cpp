// The buffer editor and the buffer view as the operator meets them in a terminal.
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <unistd.h>

#include <csignal>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "e2e/kt7_on_terminal.h"

namespace kt7::e2e {
namespace {

const std::string kBlankLine = " : FF FF FF FF FF FF FF FF FF FF FF FF FF FF FF FF";

// Tab into the panel editor, bytes typed, full screen, FLEX, DEC, a jump, a byte typed there,
// Esc: the buffer holds exactly the typed bytes, and the panel shows them.
TEST(EditorOnTerminal, TypesBytesThroughEveryLayout) {
  TempDir tmp;
  auto pty = startKt7(tmp, {"--sim"});
  passBanner(*pty);

  pty->send(keys::kTab);
  ASSERT_TRUE(pty->waitForText(24, 68, " [ESC]=MENU ")) << pty->dump();
  pty->send("12345678");
  ASSERT_TRUE(pty->waitForText(19, 2, "000000 : 12 34 56 78 FF ")) << pty->dump();
  EXPECT_EQ(pty->text(19, 61, 4), ".4Vx");  // 0x12 is a control character
  EXPECT_EQ(pty->text(17, 73, 6), "000004");

  pty->send(keys::kHome);
  ASSERT_TRUE(pty->waitForText(1, 39, "< NORMAL/HEX >")) << pty->dump();
  EXPECT_EQ(pty->text(3, 2, 21), "000000 : 12 34 56 78 ");
  EXPECT_EQ(pty->text(1, 55, 24), "Current Address = 000004");

  pty->send(keys::kF8);
  ASSERT_TRUE(pty->waitForText(1, 39, "< FLEX/HEX >")) << pty->dump();
  // FLEX puts the cursor's byte at the start of the top line.
  EXPECT_EQ(pty->text(3, 2, 22), "000004\u2502FF FF FF FF FF ");
  EXPECT_EQ(pty->cell(3, 8).pcAttr(), 0x02);

  pty->send(keys::kF9);
  ASSERT_TRUE(pty->waitForText(1, 39, "< FLEX/DEC >")) << pty->dump();
  pty->send(keys::kF6);
  pty->send("2\r");
  ASSERT_TRUE(pty->waitForText(3, 2, "000002\u2502086 120 255 ")) << pty->dump();
  EXPECT_EQ(pty->text(1, 73, 6), "000002");
  pty->send("100");
  ASSERT_TRUE(pty->waitForText(3, 2, "000002\u2502100 120 255 ")) << pty->dump();

  pty->send(keys::kEsc);
  ASSERT_TRUE(pty->waitForText(1, 23, " MENU ")) << pty->dump();
  ASSERT_TRUE(pty->waitForText(24, 67, " [HOME]=EDIT ")) << pty->dump();
  EXPECT_EQ(pty->text(19, 2, 56), "000000 : 12 34 64 78 FF FF FF FF FF FF FF FF FF FF FF FF");
  const char* addresses[] = {"000010", "000020", "000030", "000040"};
  for (int i = 0; i < 4; ++i) EXPECT_EQ(pty->text(20 + i, 2, 56), addresses[i] + kBlankLine) << i;
  EXPECT_EQ(pty->text(2, 3, 18), "1. ROM_TYPE_SELECT");
  EXPECT_EQ(pty->cell(2, 3).pcAttr(), 0x70);

  // Esc gave the keyboard back to the menu: F2 saves the buffer, which holds exactly the bytes
  // typed.
  const std::string saved = tmp.path + "/typed.bin";
  pty->send(keys::kF2);
  ASSERT_TRUE(pty->waitForTextAnywhere("Save file name =")) << pty->dump();
  pty->send(saved + "\r");
  ASSERT_TRUE(pty->waitForTextAnywhere("Select file format.")) << pty->dump();
  pty->send(keys::kEnter);  // Binary, the first format
  ASSERT_TRUE(pty->waitForTextAnywhere("Save top address =")) << pty->dump();
  pty->send("0\r");
  ASSERT_TRUE(pty->waitForTextAnywhere("Save end address =")) << pty->dump();
  pty->send("FFFF\r");
  ASSERT_TRUE(pty->waitForTextAnywhere("Are you sure? (Y/N) Y")) << pty->dump();
  pty->send("y");
  ASSERT_TRUE(pty->waitForText(2, 3, "1. ROM_TYPE_SELECT")) << pty->dump();
  pty->send("q\r");
  EXPECT_EQ(pty->waitForExit(), 0);
  EXPECT_TRUE(pty->restored());
  EXPECT_FALSE(tmp.hasSpillFiles());

  std::ifstream in(saved, std::ios::binary);
  std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  std::string expected(0x10000, '\xFF');
  expected.replace(0, 4, "\x12\x34\x64\x78");
  EXPECT_TRUE(bytes == expected) << "the saved buffer differs from the typed bytes ("
                                 << bytes.size() << " bytes)";
}

// FLEX at the memory window's end, as the operator met it: the top line begins at 00FFF8, eight
// Rights put the cursor on its ninth cell, and what is typed there is the byte that cell shows
// and "Current Address" names. A character typed in FLEX leaves the cursor on its byte.
TEST(EditorOnTerminal, FlexAtTheWindowsEndTypesIntoTheCellUnderTheCursor) {
  TempDir tmp;
  auto pty = startKt7(tmp, {"--sim"});
  passBanner(*pty);
  pty->send(keys::kHome);
  ASSERT_TRUE(pty->waitForText(1, 39, "< NORMAL/HEX >")) << pty->dump();
  pty->send(keys::kF8);
  ASSERT_TRUE(pty->waitForText(1, 39, "< FLEX/HEX >")) << pty->dump();
  pty->send(keys::kF6);
  pty->send("FFF8\r");
  ASSERT_TRUE(pty->waitForText(3, 2, "00FFF8\u2502FF ")) << pty->dump();
  for (int i = 0; i < 8; ++i) pty->send(keys::kRight);
  ASSERT_TRUE(pty->waitForText(1, 55, "Current Address = 000000")) << pty->dump();
  pty->send("12");
  // The ninth cell of the top line shows the byte typed, and the cursor is back on it.
  ASSERT_TRUE(pty->waitForText(3, 33, "12")) << pty->dump();
  ASSERT_TRUE(pty->waitUntil([&] {
    return pty->screen().cursorRow() == 3 && pty->screen().cursorCol() == 33;
  })) << pty->screen().cursorRow()
      << "," << pty->screen().cursorCol() << "\n"
      << pty->dump();
  EXPECT_EQ(pty->text(1, 55, 24), "Current Address = 000000");
  // The byte went to address 0, which shows it at the start of its own line.
  pty->send(keys::kF6);
  pty->send("0\r");
  ASSERT_TRUE(pty->waitForText(3, 2, "000000\u250212 FF ")) << pty->dump();

  // Character entry: the cursor stays on the byte's character at column 57, not on the
  // separator before it.
  pty->send(keys::kTab);
  pty->send("A");
  ASSERT_TRUE(pty->waitForText(3, 2, "000000\u250241 FF ")) << pty->dump();
  pty->send("B");
  ASSERT_TRUE(pty->waitForText(3, 2, "000000\u250242 FF ")) << pty->dump();
  ASSERT_TRUE(pty->waitUntil([&] {
    return pty->screen().cursorRow() == 3 && pty->screen().cursorCol() == 57;
  })) << pty->screen().cursorRow()
      << "," << pty->screen().cursorCol() << "\n"
      << pty->dump();

  pty->send(keys::kEsc);
  ASSERT_TRUE(pty->waitForText(24, 67, " [HOME]=EDIT ")) << pty->dump();
  pty->send("q\r");
  EXPECT_EQ(pty->waitForExit(), 0);
  EXPECT_TRUE(pty->restored());
  EXPECT_FALSE(tmp.hasSpillFiles());
}

// A full disk for the spill file, made by a file size limit of one window: an F4 whose last
// window cannot be written shows its box, the view's redraw shows one more, and then the menu
// has the keyboard again.
TEST(EditorOnTerminal, AFullDiskCostsOneBoxPerFailure) {
  TempDir tmp;
  auto pty = PtyScreen::startFunction(
      [] {
        rlimit limit{0x10000, 0x10000};
        setrlimit(RLIMIT_FSIZE, &limit);
        std::signal(SIGXFSZ, SIG_IGN);  // a write past the limit fails instead of killing
        char binary[] = KT7_BINARY;
        char sim[] = "--sim=chip=MBM29F040";
        char* argv[] = {binary, sim, nullptr};
        execv(binary, argv);
        return 127;
      },
      {.env = kt7Environment(tmp)});
  passBanner(*pty);
  // A chip of 512 KiB makes the buffer reach past the first window.
  pty->send("1\r");
  ASSERT_TRUE(pty->waitForText(3, 3, "Auto Selection by ID code.")) << pty->dump();
  pty->send(keys::kEnter);
  ASSERT_TRUE(pty->waitForText(2, 68, "MBM29F040")) << pty->dump();

  pty->send(keys::kF4);
  ASSERT_TRUE(pty->waitForText(2, 4, " Fill up buffer data. ")) << pty->dump();
  pty->send("0\r1FFFF\r11\r");
  ASSERT_TRUE(pty->waitForTextAnywhere("Are you sure? (Y/N) Y")) << pty->dump();
  pty->send("y");
  // Each box takes one key; the same box drawn again at once looks no different, so the two
  // keys go together and the screen must be free of boxes after them.
  ASSERT_TRUE(pty->waitForText(5, 10, " Can not write on temporaly file.")) << pty->dump();
  EXPECT_EQ(pty->text(6, 10, 15), " Press any key.");
  pty->send("xx");
  ASSERT_TRUE(pty->waitUntil([&] { return pty->text(5, 10, 8) != " Can not"; })) << pty->dump();
  // "3" reaches the menu (a third box would take it): the highlight moves.
  pty->send("3");
  ASSERT_TRUE(pty->waitUntil([&] { return pty->cell(4, 3).pcAttr() == 0x70; })) << pty->dump();
  EXPECT_EQ(pty->text(5, 3, 9), "4. VERIFY");  // the menu line under the box again
  // Every line shows the fill value the file holds.
  EXPECT_EQ(pty->text(19, 2, 24), "000000 : 11 11 11 11 11 ");
  EXPECT_EQ(pty->text(23, 2, 24), "000040 : 11 11 11 11 11 ");

  pty->send("q\r");
  EXPECT_EQ(pty->waitForExit(), 0);
  EXPECT_TRUE(pty->restored());
  EXPECT_FALSE(tmp.hasSpillFiles());
}

}  // namespace
}  // namespace kt7::e2e
