/*
 * Runs the hex field editor on scripted keys and checks what it returns, what it leaves in the
 * caller's value and what the screen shows. Each table row gets a fresh rig: its cells are filled
 * first, then the keys are queued, then the editor runs until it returns or the script runs out.
 * Two smaller tests cover the cursor and the digit helpers.
 */
#include <gtest/gtest.h>

#include <string>

#include "platform/unwind.h"
#include "screen/screen.h"
#include "screen/screen_rig.h"

namespace kt7 {
namespace {

constexpr int kRow = 5, kCol = 10;
// Must differ from the results the editor returns here: 0, 13 and 27.
constexpr int kWaits = -100;  // the field is still waiting when the keys run out

struct FieldCase {
  const char* name;
  int maxLength;
  bool allowSign;
  std::int32_t oldValue;
  const char* before;  // what the field's cells show when it starts
  const char* keys;
  // 0 when typed digits were stored, 13 for Enter with nothing typed, 27 for Esc; the last two
  // leave the value as it was.
  int result;
  std::int32_t value;
  const char* shown;  // the cells from the field's first column afterwards
};

// The first accepted key blanks eight cells whatever the field's length, so "3" over "123456789"
// leaves the 9. With nothing typed, Enter redraws only the field's own digits and the "xx" after
// them stays.
const FieldCase kFieldCases[] = {
    {"seventh digit ignored", 6, false, 0, "000000", "1234567\r", 0, 0x123456, "123456  "},
    {"lower case is upper case", 6, false, 0, "000000", "a", kWaits, 0, "A       "},
    {"lower case stored", 6, false, 0, "000000", "a\r", 0, 0xA, "00000A  "},
    {"g, + and - ignored in an address", 6, false, 0x1234, "001234xx", "g+-", kWaits, 0x1234,
     "001234xx"},
    {"negative offset", 8, true, 0, "000000", "-10\r", 0, -16, "-000010 "},
    {"positive offset", 8, true, 0, "000000", "+10\r", 0, 16, "000010  "},
    {"sign after a digit ignored", 8, true, 0, "000000", "1-+\r", 0, 1, "000001  "},
    {"eight digits in the offset", 8, true, 0, "000000", "FFFFFFF0\r", 0, -16, "FFFFFFF0"},
    {"Esc after typing", 6, false, 0x7FFF, "007FFF", "12\x1b", 27, 0x7FFF, "007FFF  "},
    {"Esc on a negative offset", 8, true, -16, "-000010", "5\x1b", 27, -16, "-000010 "},
    {"Enter on an empty field", 6, false, 0x7FFF, "xxxxxxxx", "\r", 13, 0x7FFF, "007FFFxx"},
    {"eight cells blanked in a byte field", 2, false, 0x12, "123456789", "3", kWaits, 0x12,
     "3       9"},
    {"third digit of a byte ignored", 2, false, 0, "00", "ABC\r", 0, 0xAB, "AB      "},
    {"Backspace on an empty field", 6, false, 0x7FFF, "007FFF", "\b", kWaits, 0x7FFF, "007FFF"},
    {"Backspace blanks the last digit", 6, false, 0, "000000", "12\b", kWaits, 0, "1       "},
    {"typing goes on after Backspace", 6, false, 0, "000000", "12\b3\r", 0, 0x13, "000013  "},
    {"byte field shows the low byte on Esc", 2, false, 0x1234, "xx", "\x1b", 27, 0x1234, "34"},
    {"byte field shows the low byte on Enter", 2, false, 0x1234, "xx", "\r", 13, 0x1234, "34"},
};

TEST(EditHexField, TypedValues) {
  for (const FieldCase& c : kFieldCases) {
    SCOPED_TRACE(c.name);
    test::ScreenRig rig;
    rig.fill(kRow, kCol, c.before);
    rig.script.type(c.keys);
    std::int32_t value = c.oldValue;
    int result = kWaits;
    try {
      // When the keys run out this throws before the assignment, so result keeps kWaits and value
      // must still be the old one.
      result = editHexField(rig.kt, kRow, kCol, value, c.maxLength, c.allowSign);
    } catch (const platform::InputExhausted&) {
    }
    EXPECT_EQ(result, c.result);
    EXPECT_EQ(value, c.value);
    std::string shown = c.shown;
    // The length of shown sets how many cells are compared, so its trailing spaces check for
    // blanks.
    EXPECT_EQ(rig.text(kRow, kCol, static_cast<int>(shown.size())), shown);
    // The cursor shows only while the operator types.
    EXPECT_EQ(rig.console.cursorVisible, c.result == kWaits);
  }
}

// The cursor follows the typed text, also back after Backspace.
TEST(EditHexField, CursorFollowsTheText) {
  test::ScreenRig rig;
  rig.script.type("12\b");
  std::int32_t value = 0;
  EXPECT_THROW(editHexField(rig.kt, kRow, kCol, value, 6, false), platform::InputExhausted);
  EXPECT_EQ(rig.console.cursorRow, kRow);
  // Two digits move the cursor from column 10 to 12, and Backspace takes it back to 11.
  EXPECT_EQ(rig.console.cursorCol, kCol + 1);
}

TEST(HexDigits, ValuesAndStrings) {
  EXPECT_EQ(hexDigitValue('0'), 0);
  EXPECT_EQ(hexDigitValue('9'), 9);
  EXPECT_EQ(hexDigitValue('A'), 10);
  EXPECT_EQ(hexDigitValue('f'), 15);
  EXPECT_EQ(parseHex(""), 0u);
  EXPECT_EQ(parseHex("7fFf"), 0x7FFFu);
  // Digits beyond eight push the first ones out.
  EXPECT_EQ(parseHex("123456789"), 0x23456789u);
}

}  // namespace
}  // namespace kt7
