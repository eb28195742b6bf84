#include <gtest/gtest.h>

#include "platform/unwind.h"
#include "screen/screen.h"
#include "screen/screen_rig.h"

namespace kt7 {
namespace {

// A key without a character gives 0 and then its scan code; a grey key keeps its 0xE0.
TEST(ReadChar, KeyWithoutCharacterGivesZeroThenScanCode) {
  test::ScreenRig rig;
  rig.script.key(kKeyF1).key(0x48E0).type("a");
  EXPECT_EQ(readChar(rig.kt), 0);
  EXPECT_EQ(readChar(rig.kt), 0x3B);
  EXPECT_EQ(readChar(rig.kt), 0xE0);
  EXPECT_EQ(readChar(rig.kt), 'a');
  EXPECT_THROW(readChar(rig.kt), platform::InputExhausted);
}

TEST(Keyboard, FlushDropsWaitingKeysOnly) {
  test::ScreenRig rig;
  rig.console.pushKey(kKeyEnter);
  rig.console.pushKey(kKeyEsc);
  rig.script.type("z");
  EXPECT_TRUE(keyReady(rig.kt));
  flushKeys(rig.kt);
  EXPECT_FALSE(keyReady(rig.kt));
  // A key still to come is not dropped.
  EXPECT_EQ(readKey(rig.kt), keyCodeOf('z'));
}

TEST(Keyboard, ShiftFlags) {
  test::ScreenRig rig;
  rig.script.shift(platform::kLeftShift).shift(platform::kRightShift);
  EXPECT_EQ(shiftState(rig.kt), 0);
  waitInput(rig.kt);
  EXPECT_EQ(shiftState(rig.kt), platform::kLeftShift);
  waitInput(rig.kt);
  EXPECT_EQ(shiftState(rig.kt), platform::kRightShift);
  EXPECT_FALSE(keyReady(rig.kt));
}

}  // namespace
}  // namespace kt7
