#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/kt7.h"
#include "platform/unwind.h"
#include "screen/screen.h"
#include "screen/screen_rig.h"

namespace kt7 {
namespace {

constexpr int kRow = 5, kCol = 4;
const std::string kPrompt = " Are you sure? (Y/N) Y";

struct YesNoCase {
  const char* name;
  std::vector<std::uint16_t> keys;
  int result;
  bool promptStays;
};

const YesNoCase kYesNoCases[] = {
    {"y", {keyCodeOf('y')}, 0, true},
    {"Y", {keyCodeOf('Y')}, 0, true},
    {"Enter", {kKeyEnter}, 0, true},
    {"n", {keyCodeOf('n')}, -1, false},
    {"N", {keyCodeOf('N')}, -1, false},
    {"Esc", {kKeyEsc}, 27, false},
    // F1 gives no character and then its scan code; neither is an answer.
    {"other keys ignored",
     {keyCodeOf('q'), keyCodeOf('5'), kKeyF1, kKeyUp, keyCodeOf('n')},
     -1,
     false},
    // Keys whose scan code is a letter of the answer: Alt+2 (0x79 "y"), Shift+F6 (0x59 "Y"),
    // Alt+F7 (0x6E "n"). A key without a character is no answer at all.
    {"keys without a character are no answer", {0x7900, 0x5900, 0x6E00, keyCodeOf('n')}, -1, false},
};

TEST(AskYesNo, Answers) {
  for (const YesNoCase& c : kYesNoCases) {
    SCOPED_TRACE(c.name);
    test::ScreenRig rig;
    rig.fill(kRow, kCol, std::string(30, 'x'));
    for (std::uint16_t key : c.keys) rig.script.key(key);
    EXPECT_EQ(askYesNo(rig.kt, kRow, kCol), c.result);
    EXPECT_TRUE(rig.script.exhausted());
    if (c.promptStays) {
      EXPECT_EQ(rig.text(kRow, kCol, 25), kPrompt + "xxx");
    } else {
      EXPECT_EQ(rig.text(kRow, kCol, 26), std::string(25, ' ') + "x");
      EXPECT_TRUE(rig.attrs(kRow, kCol, 25, 0x07));
    }
    EXPECT_FALSE(rig.console.cursorVisible);
  }
}

// "Press any key." answered with a key without a character leaves its scan code unread; Shift+F6
// left 0x59 ("Y") there, which must not answer the next question.
TEST(AskYesNo, AScanCodeLeftByAnEarlierWaitIsNoAnswer) {
  test::ScreenRig rig;
  rig.script.key(0x5900).key(keyCodeOf('n'));
  EXPECT_EQ(readChar(rig.kt), 0);
  EXPECT_EQ(askYesNo(rig.kt, kRow, kCol), -1);
  EXPECT_TRUE(rig.script.exhausted());
}

TEST(AskYesNo, CursorWaitsOnTheDefaultAnswer) {
  test::ScreenRig rig;
  rig.script.type("x");
  EXPECT_THROW(askYesNo(rig.kt, kRow, kCol), platform::InputExhausted);
  EXPECT_EQ(rig.text(kRow, kCol, 22), kPrompt);
  EXPECT_EQ(rig.console.cursorRow, kRow);
  EXPECT_EQ(rig.console.cursorCol, kCol + 21);
  EXPECT_TRUE(rig.console.cursorVisible);
}

TEST(ShowRangeBox, ShowsTheStoredRange) {
  test::ScreenRig rig;
  const std::int32_t rangeStart = 0x1234, rangeEnd = 0x3FFFF, rangeBufferStart = 0x10;
  rig.fill(4, 35, "leftover text");
  showRangeBox(rig.kt, 2, 30, rangeStart, rangeEnd, rangeBufferStart);
  EXPECT_EQ(rig.text(2, 30, 21), "┌───────────────────┐");
  EXPECT_EQ(rig.text(3, 30, 21), "│ROM_Start  = 001234│");
  EXPECT_EQ(rig.text(4, 30, 21), "│ROM_End    = 03FFFF│");
  EXPECT_EQ(rig.text(5, 30, 21), "│BUFF_Start = 000010│");
  EXPECT_EQ(rig.text(6, 30, 21), "│ [Enter]=Execute   │");
  EXPECT_EQ(rig.text(7, 30, 21), "└───────────────────┘");
  EXPECT_TRUE(rig.attrs(2, 30, 21, 0x03));
  EXPECT_TRUE(rig.attrs(7, 30, 21, 0x03));
  EXPECT_EQ(rig.cell(4, 30).attr, 0x03);
  EXPECT_EQ(rig.cell(4, 50).attr, 0x03);
  EXPECT_TRUE(rig.attrs(4, 31, 19, 0x07));
  EXPECT_TRUE(rig.attrs(6, 31, 17, 0x02));
  EXPECT_EQ(rig.cell(6, 48).attr, 0x07);
}

}  // namespace
}  // namespace kt7
