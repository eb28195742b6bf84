/*
 * Runs showBanner over the drawn main screen with scripted operator input, then reads row 16 back.
 * An empty script makes the next wait throw InputExhausted, so a throw means the banner was still
 * up and a plain return means the operator ended it.
 */
#include "app/banner.h"
#include "core/kt7.h"

#include <gtest/gtest.h>

#include <string>

#include "app/main_loop.h"
#include "core/commands.h"
#include "platform/unwind.h"
#include "screen/main_screen.h"
#include "screen/screen.h"
#include "screen/screen_rig.h"

namespace kt7 {
namespace {

const std::string kBanner = " KT-7 Control Program for IBM-PC/AT Ver.4.22 ";

struct Banner : ::testing::Test {
  test::ScreenRigOn<Kt7> rig;
  Banner() { drawFrames(rig.kt, rig.kt.screen.FullScreenEditor == 0); }
  // Appends strings because the line character takes three bytes in UTF-8; 45 is the banner's
  // width in cells.
  std::string border() const {
    std::string s;
    for (int i = 0; i < 45; ++i) s += "─";
    return s;
  }
};

TEST_F(Banner, StaysUntilTheOperatorActs) {
  EXPECT_THROW(showBanner(rig.kt), platform::InputExhausted);
  EXPECT_EQ(rig.text(16, 5, 45), kBanner);
  EXPECT_TRUE(rig.attrs(16, 5, 45, 0x07));
  EXPECT_EQ(rig.text(16, 1, 4), "└───");
}

TEST_F(Banner, KeyStaysQueuedForTheMainLoop) {
  rig.script.type("3");
  showBanner(rig.kt);
  EXPECT_EQ(rig.text(16, 5, 45), border());
  EXPECT_TRUE(rig.attrs(16, 1, 51, 0x03));
  // The loop takes the key that ended the banner.
  rig.kt.hooks.commands = Commands{};
  // The queued 3 gives MenuItem 2; the throw comes once the script is used up.
  EXPECT_THROW(runMainLoop(rig.kt), platform::InputExhausted);
  EXPECT_EQ(rig.kt.state.MenuItem, 2);
}

TEST_F(Banner, RightShiftEndsIt) {
  rig.script.shift(platform::kRightShift);
  showBanner(rig.kt);
  EXPECT_EQ(rig.text(16, 5, 45), border());
  // A shift change queues no key.
  EXPECT_FALSE(rig.console.keyReady());
}

TEST_F(Banner, LeftShiftAloneDoesNot) {
  rig.script.shift(platform::kLeftShift);
  EXPECT_THROW(showBanner(rig.kt), platform::InputExhausted);
  EXPECT_EQ(rig.text(16, 5, 45), kBanner);
}

}  // namespace
}  // namespace kt7
