#include "platform/terminal/terminal_renderer.h"

#include <gtest/gtest.h>

#include "e2e/vterm_screen.h"
#include "platform/console/cp437.h"
#include "platform/console/headless_input.h"

namespace kt7::platform {
namespace {

// PC colour numbers are BGR and ANSI's RGB: swapping red and blue is the classic mistake.
TEST(TerminalRenderer, MapsPcAttributesToAnsiColours) {
  const struct {
    std::uint8_t attr;
    const char* sgr;
  } kColours[] = {
      {0x07, "\x1b[37;40m"},   // light grey on black: ordinary text
      {0x70, "\x1b[30;47m"},   // black on light grey: the highlight bar
      {0x30, "\x1b[30;46m"},   // black on cyan: title bars
      {0x02, "\x1b[32;40m"},   // green: labels
      {0x1E, "\x1b[93;44m"},   // yellow on blue
      {0x4F, "\x1b[97;41m"},   // white on red
      {0x9C, "\x1b[91;104m"},  // light red on light blue: bit 7 is a bright background
  };
  for (const auto& c : kColours) {
    SCOPED_TRACE(c.attr);
    EXPECT_EQ(sgrOf(c.attr), c.sgr);
  }
}

struct TerminalRendering : ::testing::Test {
  HeadlessInput none;
  Console console{none};
  TerminalRenderer renderer;
  e2e::VtermScreen terminal{kRows, kColumns};

  TerminalRendering() { console.cursorVisible = false; }

  // Every cell of the terminal shows the console's character in the console's colours.
  void expectTerminalShowsConsole() {
    for (int row = 1; row <= kRows; ++row) {
      for (int col = 1; col <= kColumns; ++col) {
        const Cell& want = console.at(row, col);
        e2e::ScreenCell got = terminal.cell(row, col);
        std::string glyph;
        appendUtf8(glyph, want.ch);
        if (got.text != glyph || got.pcAttr() != want.attr) {
          ADD_FAILURE() << "cell " << row << "," << col << ": shows \"" << got.text << "\" in "
                        << got.pcAttr() << ", wanted \"" << glyph << "\" in " << int(want.attr);
          return;
        }
      }
    }
  }
};

// The first frame draws the whole screen; later frames draw only what changed, and the terminal
// ends up showing the console exactly, all 256 characters and 256 attributes included.
TEST_F(TerminalRendering, DrawsTheWholeScreenThenOnlyChanges) {
  for (int row = 1; row <= kRows; ++row)
    for (int col = 1; col <= kColumns; ++col)
      console.at(row, col) = Cell{static_cast<std::uint8_t>(row * 80 + col),
                                  static_cast<std::uint8_t>(row * 7 + col * 3)};
  terminal.write(renderer.render(console));
  expectTerminalShowsConsole();

  for (int i = 0; i < 40; ++i)
    console.at(1 + (i * 7) % kRows, 1 + (i * 13) % kColumns) =
        Cell{static_cast<std::uint8_t>(0xB0 + i), static_cast<std::uint8_t>(0x1F + i)};
  console.at(kRows, kColumns) = Cell{0xDB, 0x4E};  // the last cell must not scroll the screen
  std::string diff = renderer.render(console);
  EXPECT_LT(diff.size(), 41u * 20u);
  terminal.write(diff);
  expectTerminalShowsConsole();
}

TEST_F(TerminalRendering, SendsOnlyTheCellThatChanged) {
  console.clear(0x07);
  terminal.write(renderer.render(console));
  EXPECT_EQ(renderer.render(console), "");

  console.at(12, 40) = Cell{0xC4, 0x03};
  std::string diff = renderer.render(console);
  EXPECT_LT(diff.size(), 32u);
  EXPECT_NE(diff.find("\x1b[12;40H"), std::string::npos);
  EXPECT_NE(diff.find(sgrOf(0x03) + "\u2500"), std::string::npos);
  terminal.write(diff);
  EXPECT_EQ(terminal.cell(12, 40).text, "\u2500");
  EXPECT_EQ(terminal.cell(12, 40).pcAttr(), 0x03);
  EXPECT_EQ(terminal.cell(12, 41).pcAttr(), 0x07);
}

// A run of changed cells in one attribute is one move and one SGR.
TEST_F(TerminalRendering, SendsARunWithOneMoveAndOneColour) {
  console.clear(0x07);
  renderer.render(console);
  for (int col = 3; col <= 49; ++col) console.at(3, col).attr = 0x70;
  std::string diff = renderer.render(console);
  EXPECT_EQ(diff, "\x1b[3;3H" + sgrOf(0x70) + std::string(47, ' '));
}

TEST_F(TerminalRendering, PlacesTheCursorAsTheModelHasIt) {
  console.clear(0x07);
  terminal.write(renderer.render(console));
  EXPECT_FALSE(terminal.cursorVisible());

  console.cursorVisible = true;
  console.cursorRow = 5;
  console.cursorCol = 10;
  terminal.write(renderer.render(console));
  EXPECT_TRUE(terminal.cursorVisible());
  EXPECT_EQ(terminal.cursorRow(), 5);
  EXPECT_EQ(terminal.cursorCol(), 10);

  // Drawing elsewhere leaves the cursor where the model has it.
  console.at(20, 70).ch = 'X';
  terminal.write(renderer.render(console));
  EXPECT_EQ(terminal.cursorRow(), 5);
  EXPECT_EQ(terminal.cursorCol(), 10);
  EXPECT_TRUE(terminal.cursorVisible());

  console.cursorVisible = false;
  terminal.write(renderer.render(console));
  EXPECT_FALSE(terminal.cursorVisible());
}

// After a resize or the notice the terminal's contents are unknown: all is sent again.
TEST_F(TerminalRendering, InvalidatedFrameRedrawsEverything) {
  console.clear(0x07);
  console.at(1, 1).ch = 'K';
  terminal.write(renderer.render(console));
  terminal.write("\x1b[2J");
  renderer.invalidate();
  terminal.write(renderer.render(console));
  expectTerminalShowsConsole();
}

TEST(TerminalRenderer, NoticeFitsANarrowWindow) {
  e2e::VtermScreen terminal(10, 30);
  terminal.write(smallWindowNotice(30, 10));
  EXPECT_EQ(terminal.rowText(1), "kt7 needs a window of at least");
  EXPECT_EQ(terminal.rowText(2), "80 x 25; please enlarge it.");
  EXPECT_EQ(terminal.rowText(3), "(It is 30 x 10.)");
}

}  // namespace
}  // namespace kt7::platform
