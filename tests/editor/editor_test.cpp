// The buffer editor as the operator uses it: the whole program from start-up, entered from the
// main menu with Tab or Home, driven by keys, against the simulated programmer.
#include "editor/editor.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "buffer/buffer_store.h"
#include "harness/rig.h"
#include "platform/scripted_input.h"
#include "screen/screen.h"

namespace kt7::test {
namespace {

using platform::keyCodeOf;

constexpr std::uint16_t kKeyInsert = 0x5200;
constexpr std::uint16_t kKeyCtrlEnter = 0x1C0A;
constexpr std::uint16_t kKeyCtrlA = 0x1E01;

// Where the editor stands when the test looks.
struct Look {
  std::int32_t address = -1;
  int row = 0, col = 0;  // the text cursor
  int lowNibble = 0;
  std::vector<std::string> rows;  // screen rows 1 to 25, 80 code page 437 characters each
};

// One run of the program: the banner ended, then the test's keys.
struct Session {
  Rig rig;
  Session() { rig.keys().type("x"); }

  Session& keys(const std::vector<std::uint16_t>& codes) {
    for (std::uint16_t code : codes) rig.keys().key(code);
    return *this;
  }
  Session& type(const char* text) {
    rig.keys().type(text);
    return *this;
  }
  // Runs `action` on the program instance when it next waits for a key.
  Session& then(std::function<void(Kt7&)> action) {
    rig.keys().call([this, action] { action(rig.kt()); });
    return *this;
  }
  // Notes where the editor stands when the program next waits.
  Session& look(Look& into) {
    return then([this, &into](Kt7& kt) {
      into.address = kt.state.CurrentAddress;
      into.row = kt.pc.console.cursorRow;
      into.col = kt.pc.console.cursorCol;
      into.lowNibble = kt.state.LowNibble;
      into.rows.clear();
      for (int r = 1; r <= 25; ++r) {
        std::string cells;
        for (int c = 1; c <= 80; ++c) cells += static_cast<char>(kt.pc.console.at(r, c).ch);
        into.rows.push_back(cells);
      }
    });
  }
  // Records buffer bytes from 0 on, read without moving the window.
  Session& bytes(std::vector<std::uint8_t>& into, int count) {
    return then([&into, count](Kt7& kt) {
      into.assign(static_cast<std::size_t>(count), 0);
      readBufferBytes(kt, 0, into.data(), count);
    });
  }
  int run() { return rig.run().exitCode; }
};

std::string hex6(std::int32_t value) {
  char text[16];
  std::snprintf(text, sizeof text, "%06X", static_cast<unsigned>(value));
  return text;
}

std::string rowStart(const Look& look, int row, std::size_t count = 9) {
  return look.rows[static_cast<std::size_t>(row - 1)].substr(1, count);
}

// Moving through the buffer in the panel (16 bytes a line, rows 19 to 23).
struct NavigationCase {
  const char* name;
  std::vector<std::uint16_t> keys;  // after Tab
  std::int32_t address;
  int row, col;
  std::vector<std::pair<int, const char*>> lines;  // screen row, its address prefix
};

const NavigationCase kNavigation[] = {
    {"Right at 0x0F goes onto the next row",
     {kKeyF6, keyCodeOf('F'), kKeyEnter, kKeyRight},
     0x10,
     20,
     11,
     {{19, "000000 : "}, {20, "000010 : "}}},
    {"Right at the end of the last row scrolls the view up",
     {kKeyF6, keyCodeOf('F'), kKeyEnter, kKeyDown, kKeyDown, kKeyDown, kKeyDown, kKeyRight},
     0x50,
     23,
     11,
     {{19, "000010 : "}, {23, "000050 : "}}},
    {"Enter is Right", {kKeyEnter, kKeyEnter}, 2, 19, 17, {{19, "000000 : "}}},
    {"Left at a line start ends on the last byte of the line above",
     {kKeyDown, kKeyLeft},
     0x0F,
     19,
     56,
     {{19, "000000 : "}}},
    {"Left from a low nibble goes to the byte before",
     {kKeyRight, kKeyRight, keyCodeOf('4'), kKeyLeft},
     1,
     19,
     14,
     {{19, "000000 : "}}},
    {"Up from the first row scrolls the view down",
     {kKeyF6, keyCodeOf('2'), keyCodeOf('0'), kKeyEnter, kKeyUp},
     0x10,
     19,
     11,
     {{19, "000010 : "}, {20, "000020 : "}}},
    {"Up at address 0 wraps to the buffer's last line",
     {kKeyUp},
     0xFFF0,
     19,
     11,
     {{19, "00FFF0 : "}, {20, "000000 : "}}},
    {"Down on the last row scrolls",
     {kKeyDown, kKeyDown, kKeyDown, kKeyDown, kKeyDown},
     0x50,
     23,
     11,
     {{19, "000010 : "}, {23, "000050 : "}}},
    {"PgDn", {kKeyPgDn}, 0x50, 19, 11, {{19, "000050 : "}, {23, "000090 : "}}},
    {"PgUp at 0 wraps", {kKeyPgUp}, 0xFFB0, 19, 11, {{19, "00FFB0 : "}, {22, "00FFE0 : "}}},
    {"a digit, Tab, Down: one line down in the character area",
     {keyCodeOf('4'), kKeyTab, kKeyDown},
     0x10,
     20,
     61,
     {{19, "000000 : 4F "}}},
    {"Up snaps a low nibble to the high one",
     {kKeyDown, keyCodeOf('4'), kKeyUp},
     0,
     19,
     11,
     {{20, "000010 : 4F "}}},
};

TEST(Editor, NavigationInThePanel) {
  for (const NavigationCase& c : kNavigation) {
    SCOPED_TRACE(c.name);
    Session session;
    Look look;
    session.keys({kKeyTab}).keys(c.keys).look(look);
    EXPECT_EQ(session.run(), 3);
    EXPECT_EQ(look.address, c.address);
    EXPECT_EQ(look.row, c.row);
    EXPECT_EQ(look.col, c.col);
    for (const auto& [row, prefix] : c.lines)
      EXPECT_EQ(rowStart(look, row, std::string(prefix).size()), prefix) << row;
    EXPECT_EQ(look.rows[16].substr(72, 6), hex6(c.address));  // "Current Address = "
  }
}

// In full screen the FLEX layout wraps the cursor within the line's own bytes and the window.
TEST(Editor, NavigationInFlex) {
  Session session;
  Look atEnd, next, wrapped;
  // Ten bytes a line (set from the main menu's MATRIX), then full screen and FLEX.
  session.keys({kKeyF7}).type("\r10\r").keys({kKeyHome, kKeyF8});
  for (int i = 0; i < 9; ++i) session.keys({kKeyRight});
  session.look(atEnd).keys({kKeyRight}).look(next);
  session.keys({kKeyF6}).type("0\r").keys({kKeyLeft}).look(wrapped);
  EXPECT_EQ(session.run(), 3);
  EXPECT_EQ(atEnd.address, 9);
  EXPECT_EQ(atEnd.row, 3);
  EXPECT_EQ(atEnd.col, 9 + 27);
  // Right from the last byte of a line: the next row's first byte.
  EXPECT_EQ(next.address, 10);
  EXPECT_EQ(next.row, 4);
  EXPECT_EQ(next.col, 9);
  EXPECT_EQ(rowStart(next, 4, 7), "00000A\xB3");
  // Left from address 0 wraps within the memory window, to its last byte; the line that comes
  // in ends there.
  EXPECT_EQ(wrapped.address, 0xFFFF);
  EXPECT_EQ(wrapped.row, 3);
  EXPECT_EQ(wrapped.col, 9 + 27);
  EXPECT_EQ(rowStart(wrapped, 3, 6), "00FFF6");
  EXPECT_EQ(rowStart(wrapped, 4, 6), "000000");
}

// Typing into the buffer: hexadecimal digits, characters and decimal numbers.
TEST(Editor, HexadecimalEntry) {
  Session session;
  Look normal, flex;
  std::vector<std::uint8_t> bytes;
  session.keys({kKeyTab}).type("41").look(normal);
  session.keys({kKeyHome, kKeyF8, kKeyF6}).type("10\r").type("5a").look(flex).type("b");
  session.bytes(bytes, 0x12);
  EXPECT_EQ(session.run(), 3);
  // NORMAL moves on to the next byte.
  EXPECT_EQ(normal.address, 1);
  EXPECT_EQ(normal.col, 14);
  EXPECT_EQ(normal.lowNibble, 0);
  EXPECT_EQ(rowStart(normal, 19, 15), "000000 : 41 FF ");
  // FLEX stays on the byte, back on its high nibble.
  EXPECT_EQ(flex.address, 0x10);
  EXPECT_EQ(flex.col, 9);
  EXPECT_EQ(flex.lowNibble, 0);
  std::vector<std::uint8_t> expected(0x12, 0xFF);
  expected[0] = 0x41;
  expected[0x10] = 0xBA;
  EXPECT_EQ(bytes, expected);
}

TEST(Editor, CharacterEntry) {
  Session session;
  Look look;
  std::vector<std::uint8_t> bytes;
  // Backspace, Ctrl+A and Ctrl+Enter give control characters; Insert has none and does nothing.
  session.keys({kKeyTab, kKeyTab}).type("A").keys({kKeyBackspace, kKeyCtrlA, kKeyInsert});
  session.keys({kKeyCtrlEnter, kKeyEnter}).type("z").look(look).bytes(bytes, 8);
  EXPECT_EQ(session.run(), 3);
  EXPECT_EQ(bytes, (std::vector<std::uint8_t>{'A', 0x08, 0x01, 0x0A, 0xFF, 'z', 0xFF, 0xFF}));
  EXPECT_EQ(look.address, 6);
  EXPECT_EQ(look.col, 67);
  EXPECT_EQ(rowStart(look, 19, 27), "000000 : 41 08 01 0A FF 7A ");
  EXPECT_EQ(look.rows[18].substr(60, 4), "A...");
}

TEST(Editor, DecimalEntry) {
  Session session;
  Look first, second;
  std::vector<std::uint8_t> bytes;
  // 200 typed whole, then "9" over its first digit: 900 is stored as 255.
  session.keys({kKeyHome, kKeyF9}).type("200").keys({kKeyLeft}).type("9").look(first);
  session.type("12").look(second).bytes(bytes, 3);
  EXPECT_EQ(session.run(), 3);
  EXPECT_EQ(first.address, 0);
  EXPECT_EQ(first.col, 11 + 1);  // on the second digit
  EXPECT_EQ(rowStart(first, 3, 13), "000000 : 255 ");
  // "1" and "2" over 255: 215, then 212; the cursor moves on.
  EXPECT_EQ(second.address, 1);
  EXPECT_EQ(second.col, 15);
  EXPECT_EQ(bytes, (std::vector<std::uint8_t>{212, 0xFF, 0xFF}));
}

// A typed byte marks the window changed and survives the window's trip to the spill file.
TEST(Editor, TypedBytesSurviveAWindowExchange) {
  Session session;
  int dirty = -1;
  std::vector<std::uint8_t> back;
  std::vector<std::uint8_t> inFile(2);
  session.then([](Kt7& kt) { kt.state.BufferTop = 0x1FFFF; });
  session.keys({kKeyTab}).type("c3").then([&](Kt7& kt) { dirty = kt.state.WindowDirty; });
  session.keys({kKeyF6}).type("12345\r").then([&](Kt7& kt) {
    inFile.assign(2, 0);
    readBufferBytes(kt, 0, inFile.data(), 2);  // window 0 is in the file now
    EXPECT_EQ(kt.state.WindowStart, 0x10000);
  });
  session.keys({kKeyF6}).type("0\r").bytes(back, 2);
  EXPECT_EQ(session.run(), 3);
  EXPECT_EQ(dirty, 1);
  EXPECT_EQ(inFile, (std::vector<std::uint8_t>{0xC3, 0xFF}));
  EXPECT_EQ(back, (std::vector<std::uint8_t>{0xC3, 0xFF}));
}

}  // namespace
}  // namespace kt7::test
