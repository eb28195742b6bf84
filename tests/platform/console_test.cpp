#include "platform/console.h"

#include <gtest/gtest.h>

#include <algorithm>

#include "platform/unwind.h"
#include "platform/virtual_clock.h"
#include "testing/scripted_input.h"

namespace kt7::platform {
namespace {

struct ScriptedConsole : ::testing::Test {
  VirtualClock clock;
  ScriptedInput script{clock};
  Console console{script};
};

// Keys without a delay reach the program only when it waits, one event per wait, so a shift
// change is seen before the key behind it.
TEST_F(ScriptedConsole, DeliversOneEventPerWait) {
  script.shift(kLeftShift).key(0x1C0D).shift(0);
  EXPECT_FALSE(console.keyReady());
  EXPECT_EQ(console.shiftState(), 0);
  console.waitInput();
  EXPECT_EQ(console.shiftState(), kLeftShift);
  EXPECT_FALSE(console.keyReady());
  EXPECT_EQ(console.readKey(), 0x1C0D);
  EXPECT_EQ(console.shiftState(), kLeftShift);
  console.waitInput();
  EXPECT_EQ(console.shiftState(), 0);
  EXPECT_THROW(console.readKey(), InputExhausted);
}

// A delayed event arrives while the program is busy, at its time and not before.
TEST_F(ScriptedConsole, DelayedEventArrivesWhileBusy) {
  script.after(1'000'000).key(0x011B);
  clock.advance(999'999);
  EXPECT_FALSE(console.keyReady());
  clock.advance(1);
  EXPECT_TRUE(console.keyReady());
  EXPECT_EQ(console.readKey(), 0x011B);
}

TEST_F(ScriptedConsole, DumpsRowsAsUtf8WithoutTrailingBlanks) {
  console.clear();
  console.at(1, 1).ch = 0xDA;
  console.at(1, 2).ch = 0xC4;
  console.at(1, 3).ch = 'A';
  console.at(2, 5).ch = 0x01;
  std::string dump = console.dumpText();
  EXPECT_EQ(dump.substr(0, dump.find('\n')), "\u250C\u2500A");
  EXPECT_EQ(console.rowText(2), "    \u263A");
  EXPECT_EQ(std::count(dump.begin(), dump.end(), '\n'), 25);
}

}  // namespace
}  // namespace kt7::platform
