// The buffer editor as the operator uses it: the whole program from start-up, entered from the
// main menu with Tab or Home, driven by keys, against the simulated programmer.
#include "editor/editor.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "buffer/buffer_store.h"
#include "harness/rig.h"
#include "screen/screen.h"
#include "testing/scripted_input.h"

namespace kt7::test {
namespace {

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
    return then([&into](Kt7& kt) {
      into.address = kt.store.CurrentAddress;
      into.row = kt.console.cursorRow;
      into.col = kt.console.cursorCol;
      into.lowNibble = kt.view.LowNibble;
      into.rows.clear();
      for (int r = 1; r <= 25; ++r) {
        std::string cells;
        for (int c = 1; c <= 80; ++c) cells += static_cast<char>(kt.console.at(r, c).ch);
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

// At the memory window's edges in FLEX the picture and the cursor agree: the cell under the cursor
// is the byte that typing changes and that "Current Address" names, and every cell of every line
// shows the byte its line's address and its column name, wrapped within the window as the cursor
// wraps. A line that crosses the window's end goes on with the window's first bytes.
struct FlexEdgeCase {
  const char* name;
  int columns;
  std::int32_t bufferTop;
  const char* jump;  // ADRS, then Right this many times, then two digits typed
  int rights;
  std::int32_t address;  // where the digits land
};

const FlexEdgeCase kFlexEdges[] = {
    {"16 columns, across the window's end", 16, 0xFFFF, "FFF8", 8, 0x0000},
    {"18 columns, across the window's end", 18, 0xFFFF, "FFF8", 8, 0x0000},
    {"18 columns, to the last byte past the end", 18, 0xFFFF, "FFF0", 17, 0x0001},
    {"16 columns, in a line begun below the window's start", 16, 0x1FFFF, "1FFFD", 5, 0x10002},
    {"18 columns, in a line begun below the window's start", 18, 0x1FFFF, "1FFFD", 7, 0x10004},
};

// What a FLEX view shows, read back: each line's address, then its hexadecimal fields.
struct FlexPicture {
  std::int32_t windowStart = 0;
  std::vector<std::uint8_t> window;  // the memory window's bytes
};

TEST(Editor, FlexCursorAndCellsAgreeAtTheWindowEdges) {
  for (const FlexEdgeCase& c : kFlexEdges) {
    SCOPED_TRACE(c.name);
    Session session;
    Look before, after;
    FlexPicture picture;
    std::vector<std::uint8_t> typed(1);
    const std::int32_t top = c.bufferTop;
    session.then([top](Kt7& kt) { kt.store.BufferTop = top; });
    session.keys({kKeyF7}).type(("\r" + std::to_string(c.columns) + "\r").c_str());
    session.keys({kKeyHome, kKeyF8, kKeyF6}).type(c.jump).type("\r");
    for (int i = 0; i < c.rights; ++i) session.keys({kKeyRight});
    session.look(before).type("5c").look(after).then([&](Kt7& kt) {
      picture.windowStart = kt.store.WindowStart;
      picture.window.assign(kt.store.window.get(), kt.store.window.get() + kWindowSize);
      readBufferBytes(kt, c.address, typed.data(), 1);
    });
    EXPECT_EQ(session.run(), 3);
    // The cursor has not moved off its byte, and the address it names took the digits.
    EXPECT_EQ(before.address, c.address);
    EXPECT_EQ(after.address, c.address);
    EXPECT_EQ(before.rows[0].substr(72, 6), hex6(c.address));
    EXPECT_EQ(after.row, 3);
    EXPECT_EQ(after.col, 9 + 3 * c.rights);
    EXPECT_EQ(typed[0], 0x5C);
    EXPECT_EQ(after.rows[2].substr(static_cast<std::size_t>(after.col - 1), 2), "5C");
    // Every cell of the view shows the byte its line and column name within the window.
    // The lines begin within the window and follow each other by their length, wrapping there.
    std::string firstWrong;
    std::int32_t previous = -1;
    for (int row = 3; row <= 3 + 15 && firstWrong.empty(); ++row) {
      const std::string& line = after.rows[static_cast<std::size_t>(row - 1)];
      const auto start = static_cast<std::int32_t>(std::stol(line.substr(1, 6), nullptr, 16));
      const std::int32_t expected =
          picture.windowStart + ((previous + c.columns - picture.windowStart) & (kWindowSize - 1));
      if (start < picture.windowStart || start >= picture.windowStart + kWindowSize)
        firstWrong =
            "row " + std::to_string(row) + " begins outside the window, at " + line.substr(1, 6);
      else if (previous >= 0 && start != expected)
        firstWrong = "row " + std::to_string(row) + " begins at " + line.substr(1, 6) + ", not " +
                     hex6(expected);
      previous = start;
      for (int k = 0; k < c.columns && firstWrong.empty(); ++k) {
        const std::int32_t index = (start + k - picture.windowStart) & (kWindowSize - 1);
        char field[3];
        std::snprintf(field, sizeof field, "%02X", picture.window[static_cast<std::size_t>(index)]);
        if (line.substr(static_cast<std::size_t>(8 + 3 * k), 2) != field)
          firstWrong = "row " + std::to_string(row) + ", byte " + std::to_string(k) + " of " +
                       line.substr(1, 6) + " shows " + line.substr(8 + 3 * k, 2) + ", not " + field;
      }
    }
    EXPECT_EQ(firstWrong, "");
  }
}

// In FLEX a character typed leaves the cursor on the byte's character, not on the separator the
// line's redraw re-coloured before it.
TEST(Editor, FlexCharacterEntryStaysOnTheByte) {
  for (int columns : {16, 10}) {
    SCOPED_TRACE(columns);
    Session session;
    Look first, second;
    std::vector<std::uint8_t> bytes;
    session.keys({kKeyF7}).type(("\r" + std::to_string(columns) + "\r").c_str());
    session.keys({kKeyHome, kKeyF8, kKeyTab}).type("A").look(first).type("B").look(second);
    session.bytes(bytes, 2);
    EXPECT_EQ(session.run(), 3);
    const int ascii = 3 * columns + 9;
    EXPECT_EQ(first.col, ascii);
    EXPECT_EQ(second.col, ascii);
    EXPECT_EQ(second.row, 3);
    EXPECT_EQ(second.address, 0);
    EXPECT_EQ(bytes, (std::vector<std::uint8_t>{'B', 0xFF}));
  }
}

// The largest view: 22 lines of 18 bytes reach row 24 and column 80, in both radixes.
TEST(Editor, TheLargestView) {
  for (bool decimal : {false, true}) {
    SCOPED_TRACE(decimal ? "DEC" : "HEX");
    Session session;
    Look look;
    session.keys({kKeyF7}).type("22\r18\r").keys({kKeyHome, kKeyF8});
    if (decimal) session.keys({kKeyF9});
    for (int i = 0; i < 30; ++i) session.keys({kKeyDown});
    for (int i = 0; i < 40; ++i) session.keys({kKeyRight});
    session.look(look);
    EXPECT_EQ(session.run(), 3);
    const int address = 30 * 18 + 40;  // two lines and four bytes on from the last row's start
    EXPECT_EQ(look.address, address);
    EXPECT_EQ(look.row, 24);
    EXPECT_EQ(look.col, decimal ? 9 + 4 * 4 : 9 + 3 * 4);
    EXPECT_EQ(rowStart(look, 24, 6), hex6(address - 4));
    EXPECT_EQ(look.rows[23][79], decimal ? ' ' : '\xFF');  // the last character reaches column 80
    EXPECT_EQ(rowStart(look, 3, 6), hex6(address - 4 - 21 * 18));
  }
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

// In FLEX a decimal byte typed whole keeps the cursor on it, back on its first digit: the next
// digit goes over that one.
TEST(Editor, DecimalEntryInFlexStaysOnTheByte) {
  Session session;
  Look whole;
  std::vector<std::uint8_t> bytes;
  session.keys({kKeyHome, kKeyF8, kKeyF9}).type("123").look(whole).type("4").bytes(bytes, 2);
  EXPECT_EQ(session.run(), 3);
  EXPECT_EQ(whole.address, 0);
  EXPECT_EQ(whole.row, 3);
  EXPECT_EQ(whole.col, 9);
  EXPECT_EQ(rowStart(whole, 3, 15),
            "000000\xB3"
            "123 255 ");
  // "4" over the first digit of 123: 423, stored as 255; the byte after it is untouched.
  EXPECT_EQ(bytes, (std::vector<std::uint8_t>{255, 0xFF}));
}

// A typed byte marks the window changed and survives the window's trip to the spill file.
TEST(Editor, TypedBytesSurviveAWindowExchange) {
  Session session;
  int dirty = -1;
  std::vector<std::uint8_t> back;
  std::vector<std::uint8_t> inFile(2);
  session.then([](Kt7& kt) { kt.store.BufferTop = 0x1FFFF; });
  session.keys({kKeyTab}).type("c3").then([&](Kt7& kt) { dirty = kt.store.WindowDirty; });
  session.keys({kKeyF6}).type("12345\r").then([&](Kt7& kt) {
    inFile.assign(2, 0);
    readBufferBytes(kt, 0, inFile.data(), 2);  // window 0 is in the file now
    EXPECT_EQ(kt.store.WindowStart, 0x10000);
  });
  session.keys({kKeyF6}).type("0\r").bytes(back, 2);
  EXPECT_EQ(session.run(), 3);
  EXPECT_EQ(dirty, 1);
  EXPECT_EQ(inFile, (std::vector<std::uint8_t>{0xC3, 0xFF}));
  EXPECT_EQ(back, (std::vector<std::uint8_t>{0xC3, 0xFF}));
}

// ADRS: a new current address typed on the current-address line (row 17, from column 73).
struct JumpCase {
  const char* name;
  std::int32_t bufferTop;
  const char* typed;
  const char* field;      // the field's 7 cells when the program waits again
  std::int32_t address;   // CurrentAddress then
  const char* firstLine;  // the view's first line, row 19
  bool stillInTheField;   // the entry still waits for keys
};

const JumpCase kJumps[] = {
    {"an address inside the buffer", 0x1FFFF, "12345\r", "012345 ", 0x12345, "012340 : ", false},
    {"an address beyond the buffer clears the field", 0xFFFF, "12345\r", "       ", 0,
     "000000 : ", true},
    {"a seventh digit is not taken", 0xFFFF, "1234567", "123456 ", 0, "000000 : ", true},
    {"Backspace drops the last digit", 0xFFFF, "123\b", "12     ", 0, "000000 : ", true},
    {"small letters are digits", 0xFFFF, "ab\r", "0000AB ", 0xAB, "0000A0 : ", false},
    {"Enter with nothing typed goes to 0", 0xFFFF, "\r", "000000 ", 0, "000000 : ", false},
    {"Esc puts the address back", 0xFFFF, "77\x1b", "000030 ", 0x30, "000030 : ", false},
};

TEST(Editor, JumpToAddress) {
  for (const JumpCase& c : kJumps) {
    SCOPED_TRACE(c.name);
    Session session;
    Look look;
    bool inField = false;
    session.then([&](Kt7& kt) { kt.store.BufferTop = c.bufferTop; });
    session.keys({kKeyTab, kKeyF6}).type("30\r");  // from 0x30 on
    session.keys({kKeyF6}).type(c.typed).look(look).then(
        [&](Kt7& kt) { inField = kt.console.cursorRow == 17; });
    EXPECT_EQ(session.run(), 3);
    EXPECT_EQ(look.rows[16].substr(72, 7), c.field);
    EXPECT_EQ(inField, c.stillInTheField);
    if (!c.stillInTheField) {
      EXPECT_EQ(look.address, c.address);
      EXPECT_EQ(rowStart(look, 19), c.firstLine);
      EXPECT_EQ(look.row, 19);
    }
  }
}

// After an abandoned jump the cursor is back where typing goes, in decimal and in characters.
TEST(Editor, EscFromTheJumpPutsTheCursorBack) {
  Session session;
  Look decimal, characters;
  session.keys({kKeyHome, kKeyF9, kKeyRight, kKeyF6}).type("12\x1b").look(decimal);
  session.keys({kKeyF9, kKeyTab, kKeyF6, kKeyEsc}).look(characters);
  EXPECT_EQ(session.run(), 3);
  EXPECT_EQ(decimal.address, 1);
  EXPECT_EQ(decimal.row, 3);
  EXPECT_EQ(decimal.col, 15);
  EXPECT_EQ(decimal.rows[0].substr(72, 6), "000001");
  EXPECT_EQ(characters.col, 62);
}

// The same jump from the main menu (F6) moves the panel's view and leaves the menu in charge.
TEST(Editor, JumpFromTheMainMenu) {
  Session session;
  Look look;
  session.keys({kKeyF6}).type("45\r").keys({kKeyDown}).look(look);
  int item = -1;
  session.then([&](Kt7& kt) { item = kt.state.MenuItem; });
  EXPECT_EQ(session.run(), 3);
  EXPECT_EQ(look.address, 0x45);
  EXPECT_EQ(rowStart(look, 19), "000040 : ");
  EXPECT_EQ(item, 1);  // Down went to the menu
}

// MATRIX: lines and columns typed as decimal numbers, each kept within its limits.
struct MatrixCase {
  const char* name;
  const char* typed;
  int lines, columns;
};

const MatrixCase kMatrix[] = {
    {"30 lines are 22, 0 columns are 1", "30\r0\r", 22, 1},
    {"Enter on empty fields keeps the values", "\r\r", 16, 16},
    {"Esc at the columns goes back to the lines",
     "5\r\x1b"
     "7\r9\r",
     7, 9},
    {"Esc at the lines changes nothing", "5\x1b", 16, 16},
    {"Backspace", "21\b\r12\r", 2, 12},
    {"two digits at most", "123\r\r", 12, 16},
};

TEST(Editor, MatrixDialog) {
  for (const MatrixCase& c : kMatrix) {
    SCOPED_TRACE(c.name);
    Session session;
    int lines = 0, columns = 0;
    session.keys({kKeyTab, kKeyF7}).type(c.typed);
    // Two more Esc leave the dialog wherever it is (the columns prompt goes back to the lines);
    // after a finished dialog they leave the editor and do nothing in the menu.
    session.type("\x1b\x1b").then([&](Kt7& kt) {
      lines = kt.view.LinesSetting;
      columns = kt.view.ColumnsSetting;
    });
    EXPECT_EQ(session.run(), 3);
    EXPECT_EQ(lines, c.lines);
    EXPECT_EQ(columns, c.columns);
  }
}

TEST(Editor, MatrixPromptsAndWhereTheyApply) {
  Session session;
  Look asking, panel, full;
  session.keys({kKeyTab, kKeyF7}).look(asking).type("8\r10\r").look(panel);
  session.keys({kKeyHome, kKeyF8}).look(full);
  EXPECT_EQ(session.run(), 3);
  EXPECT_EQ(asking.rows[2].substr(3, 20), "Number of lines = 16");
  EXPECT_EQ(asking.row, 3);
  EXPECT_EQ(asking.col, 22);
  // The panel keeps its five lines of 16 bytes and shows the menu again.
  EXPECT_EQ(rowStart(panel, 23), "000040 : ");
  EXPECT_EQ(panel.rows[3].substr(2, 8), "3. WRITE");
  EXPECT_EQ(panel.row, 19);
  EXPECT_EQ(panel.col, 11);
  // Full screen takes them: 8 lines of 10 bytes in FLEX.
  EXPECT_EQ(rowStart(full, 3, 7), "000000\xB3");
  EXPECT_EQ(rowStart(full, 10, 7), "000046\xB3");
  EXPECT_EQ(full.rows[10].find_first_not_of(' '), std::string::npos);
  EXPECT_EQ(full.rows[0].substr(2, 15), "[Page_Down]=+50");
}

// F8 and F9 do nothing in the panel; in full screen they switch layout and radix.
TEST(Editor, LayoutAndRadixSwitches) {
  Session session;
  Look before, after, flexHex, flexDec, normalDec;
  session.keys({kKeyTab}).look(before).keys({kKeyF8, kKeyF9}).look(after);
  session.keys({kKeyHome, kKeyF8}).look(flexHex).keys({kKeyF9}).look(flexDec);
  session.keys({kKeyF8}).look(normalDec);
  int flex = -1, decimal = -1;
  session.then([&](Kt7& kt) {
    flex = kt.view.FlexSetting;
    decimal = kt.view.DecimalSetting;
  });
  EXPECT_EQ(session.run(), 3);
  EXPECT_EQ(after.rows, before.rows);
  EXPECT_EQ(after.address, before.address);

  EXPECT_EQ(flexHex.rows[0].substr(38, 12), "< FLEX/HEX >");
  EXPECT_EQ(rowStart(flexHex, 3, 12),
            "000000\xB3"
            "FF FF");
  EXPECT_EQ(flexHex.rows[24].substr(54, 16), " MODE     RADIX ");
  EXPECT_EQ(flexDec.rows[0].substr(38, 12), "< FLEX/DEC >");
  EXPECT_EQ(rowStart(flexDec, 3, 14),
            "000000\xB3"
            "255 255");
  EXPECT_EQ(flexDec.col, 9);
  EXPECT_EQ(normalDec.rows[0].substr(38, 14), "< NORMAL/DEC >");
  EXPECT_EQ(rowStart(normalDec, 3, 16), "000000 : 255 255");
  EXPECT_EQ(rowStart(normalDec, 2, 12), "ADRS     +00");
  EXPECT_EQ(flex, 0);
  EXPECT_EQ(decimal, 1);
}

// Home switches between the panel and full screen while editing; Esc goes back to the menu.
TEST(Editor, HomeAndEsc) {
  Session session;
  Look full, panel, menu;
  int fullScreen = -1, inactive = -1, item = -1;
  session.keys({kKeyTab, kKeyDown, kKeyHome}).look(full).keys({kKeyHome}).look(panel);
  session.keys({kKeyEsc}).look(menu).type("3").then([&](Kt7& kt) {
    fullScreen = kt.screen.FullScreenEditor;
    inactive = kt.view.EditorInactive;
    item = kt.state.MenuItem;
  });
  EXPECT_EQ(session.run(), 3);
  // Full screen: the line of the cursor on top, no menu.
  EXPECT_EQ(rowStart(full, 3), "000010 : ");
  EXPECT_EQ(full.rows[0].substr(38, 14), "< NORMAL/HEX >");
  EXPECT_EQ(full.rows[23].substr(67, 12), " [ESC]=MENU ");
  EXPECT_EQ(full.row, 3);
  // Back in the panel, still editing.
  EXPECT_EQ(panel.rows[0].substr(22, 6), " MENU ");
  EXPECT_EQ(panel.rows[1].substr(2, 18), "1. ROM_TYPE_SELECT");
  EXPECT_EQ(panel.rows[1].substr(53, 8), "ROM_Type");
  EXPECT_EQ(panel.rows[1].substr(67, 10), "HN27C256HG");
  EXPECT_EQ(rowStart(panel, 19), "000010 : ");
  EXPECT_EQ(panel.rows[23].substr(67, 12), " [ESC]=MENU ");
  EXPECT_EQ(panel.row, 19);
  // Esc: the menu has the keyboard again.
  EXPECT_EQ(menu.rows[23].substr(66, 13), " [HOME]=EDIT ");
  EXPECT_EQ(fullScreen, 0);
  EXPECT_EQ(inactive, 1);
  EXPECT_EQ(item, 2);
}

TEST(Editor, EscFromFullScreenRedrawsTheMainScreen) {
  Session session;
  Look menu;
  session.keys({kKeyHome, kKeyF8, kKeyF9, kKeyEsc}).look(menu);
  EXPECT_EQ(session.run(), 3);
  EXPECT_EQ(menu.rows[0].substr(22, 6), " MENU ");
  EXPECT_EQ(menu.rows[16].substr(22, 6), "BUFFER");
  EXPECT_EQ(rowStart(menu, 19, 15), "000000 : FF FF ");  // NORMAL/HEX again
  EXPECT_EQ(menu.rows[23].substr(66, 13), " [HOME]=EDIT ");
  EXPECT_EQ(menu.rows[1].substr(67, 10), "HN27C256HG");
}

// The buffer commands run in the menu's place and the view shows what they did.
TEST(Editor, CommandsInThePanelAndInFullScreen) {
  Session session;
  Look panelForm, panelAfter, fullForm, fullAfter;
  session.keys({kKeyTab, kKeyF4}).look(panelForm).type("0\r3\r11\ry").look(panelAfter);
  session.keys({kKeyHome, kKeyF4}).look(fullForm).type("2\r5\r22\ry").look(fullAfter);
  EXPECT_EQ(session.run(), 3);
  EXPECT_EQ(panelForm.rows[1].substr(3, 22), " Fill up buffer data. ");
  EXPECT_EQ(rowStart(panelAfter, 19, 24), "000000 : 11 11 11 11 FF ");
  EXPECT_EQ(panelAfter.rows[1].substr(2, 18), "1. ROM_TYPE_SELECT");
  EXPECT_EQ(panelAfter.row, 19);
  EXPECT_EQ(panelAfter.col, 11);
  // Full screen: the menu frame without its title over the top left of the view.
  EXPECT_EQ(fullForm.rows[0].substr(0, 2), "\xDA\xC4");
  EXPECT_EQ(fullForm.rows[0].substr(22, 6), "\xC4\xC4\xC4\xC4\xC4\xC4");
  EXPECT_EQ(fullForm.rows[1].substr(3, 22), " Fill up buffer data. ");
  EXPECT_EQ(rowStart(fullAfter, 3, 27), "000000 : 11 11 22 22 22 22 ");
  EXPECT_EQ(fullAfter.rows[0].substr(2, 15), "[Page_Down]=+10");
  EXPECT_EQ(fullAfter.rows[0].substr(38, 14), "< NORMAL/HEX >");
  EXPECT_EQ(fullAfter.rows[1].substr(1, 4), "ADRS");
  EXPECT_EQ(fullAfter.row, 3);
}

TEST(Editor, ClearAfterConfirmation) {
  for (const char* answer : {"y", "n"}) {
    SCOPED_TRACE(answer);
    Session session;
    Look asking, after;
    std::vector<std::uint8_t> bytes;
    session.keys({kKeyTab}).type("12").keys({kKeyF10}).look(asking).type(answer).look(after);
    session.bytes(bytes, 1);
    EXPECT_EQ(session.run(), 3);
    EXPECT_EQ(asking.rows[2].substr(3, 35), "All data in buffer will be cleared!");
    EXPECT_EQ(asking.rows[4].substr(3, 22), " Are you sure? (Y/N) Y");
    EXPECT_EQ(bytes[0], answer[0] == 'y' ? 0xFF : 0x12);
    EXPECT_EQ(rowStart(after, 19, 12), answer[0] == 'y' ? "000000 : FF " : "000000 : 12 ");
    EXPECT_EQ(after.rows[2].substr(2, 14), "2. BLANK_CHECK");
  }
}

// Notes each call of a command table entry under `name`, then runs what was there (if anything).
template <typename Fn>
void noteCalls(std::function<Fn>& entry, const char* name, std::vector<std::string>& calls,
               bool runIt) {
  entry = [real = entry, name, &calls, runIt](Kt7& kt, auto... args) {
    calls.push_back(name);
    if (runIt) return real(kt, args...);
    return decltype(real(kt, args...))();
  };
}

// The keys the editor shares with the main menu (F1 to F7, F10) and its screen changes run the
// entries of the one command table, so that each of their prompts and screens is written once.
TEST(Editor, SharedKeysRunTheCommandTable) {
  Session session;
  std::vector<std::string> calls;
  Commands& table = session.rig.commandTable;
  noteCalls(table.loadDialog, "loadDialog", calls, false);
  noteCalls(table.saveDialog, "saveDialog", calls, false);
  noteCalls(table.moveCommand, "moveCommand", calls, false);
  noteCalls(table.fillCommand, "fillCommand", calls, false);
  noteCalls(table.swapCommand, "swapCommand", calls, false);
  noteCalls(table.jumpToAddress, "jumpToAddress", calls, false);
  noteCalls(table.matrixDialog, "matrixDialog", calls, false);
  noteCalls(table.askToClearBuffer, "askToClearBuffer", calls, false);
  noteCalls(table.showFullScreen, "showFullScreen", calls, true);
  noteCalls(table.showMainScreen, "showMainScreen", calls, true);
  Look full, menu;
  session.keys({kKeyTab, kKeyF1, kKeyF2, kKeyF3, kKeyF4, kKeyF5, kKeyF6, kKeyF7, kKeyF10, kKeyHome})
      .look(full)
      .keys({kKeyHome, kKeyHome, kKeyEsc})
      .look(menu);
  EXPECT_EQ(session.run(), 3);
  EXPECT_EQ(calls, (std::vector<std::string>{
                       "loadDialog", "saveDialog", "moveCommand", "fillCommand", "swapCommand",
                       "jumpToAddress", "matrixDialog", "askToClearBuffer", "showFullScreen",
                       "showMainScreen", "showFullScreen", "showMainScreen"}));
  EXPECT_EQ(rowStart(full, 3, 9), "000000 : ");
  EXPECT_EQ(menu.rows[2].substr(2, 14), "2. BLANK_CHECK");
}

// The operator's whole story: bytes typed in the panel, full screen, FLEX, DEC, a jump, one more
// byte, Esc. The buffer then holds exactly the typed bytes and nothing else changed.
TEST(Editor, TheBufferHoldsExactlyTheTypedBytes) {
  Session session;
  std::vector<std::uint8_t> buffer;
  session.keys({kKeyTab}).type("12345678").keys({kKeyHome, kKeyF8, kKeyF9, kKeyF6}).type("2\r");
  session.type("100").keys({kKeyEsc}).bytes(buffer, 0x10000);
  EXPECT_EQ(session.run(), 3);
  std::vector<std::uint8_t> expected(0x10000, 0xFF);
  expected[0] = 0x12;
  expected[1] = 0x34;
  expected[2] = 100;
  expected[3] = 0x78;
  EXPECT_EQ(buffer, expected);
}

// Tab has no character area to go to in decimal.
TEST(Editor, TabIsIgnoredInDecimal) {
  Session session;
  Look look;
  int ascii = -1;
  session.keys({kKeyHome, kKeyF9, kKeyTab}).type("1").look(look).then([&](Kt7& kt) {
    ascii = kt.view.AsciiEntry;
  });
  EXPECT_EQ(session.run(), 3);
  EXPECT_EQ(ascii, 0);
  EXPECT_EQ(rowStart(look, 3, 13), "000000 : 155 ");  // the digit went into the decimal field
  EXPECT_EQ(look.col, 12);
}

}  // namespace
}  // namespace kt7::test
