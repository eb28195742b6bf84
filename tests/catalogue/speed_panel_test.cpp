// The speed list over the whole program instance: the status panel's Baud_Rate follows the
// link's choice through the link's hook.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "catalogue/catalogue_rig.h"
#include "link/command_link.h"
#include "link/speed.h"
#include "screen/screen.h"

namespace kt7 {
namespace {

using test::CatalogueRig;

// Each speed of the list, chosen: both ends switch to it, the link works there, and Baud_Rate says
// it. The bar wraps at both ends of the list, and Esc leaves the speed as it was.
TEST(SelectSpeed, BothSidesSwitchToTheChosenSpeed) {
  struct Case {
    const char* name;
    const char* options;
    std::vector<std::uint16_t> keys;
    std::vector<std::string> commands;
    std::int32_t speed;
    std::int16_t index;
    std::uint16_t divisor;
  };
  const Case cases[] = {
      {"9600", "fw=40", {kKeyEnter}, {"X1Ff"}, 9600, 0, 12},
      {"19200", "fw=40", {kKeyDown, kKeyEnter}, {"X0Ff"}, 19200, 1, 6},
      {"38400", "fw=40", {kKeyDown, kKeyDown, kKeyEnter}, {"X07f"}, 38400, 2, 3},
      {"57600", "fw=40", {kKeyDown, kKeyDown, kKeyDown, kKeyEnter}, {"X05f"}, 57600, 3, 2},
      {"115200",
       "fw=40",
       {kKeyDown, kKeyDown, kKeyDown, kKeyDown, kKeyEnter},
       {"X02f"},
       115200,
       4,
       1},
      {"Up from the first entry wraps to the last",
       "fw=40",
       {kKeyUp, kKeyEnter},
       {"X02f"},
       115200,
       4,
       1},
      {"firmware 25: Down from 38400 wraps to 9600",
       "fw=25",
       {kKeyDown, kKeyDown, kKeyDown, kKeyDown, kKeyEnter},
       {"X0Ff"},
       19200,
       1,
       6},
      {"Esc leaves the speed as it was", "fw=40", {kKeyDown, kKeyEsc}, {}, 9600, 0, 12},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    CatalogueRig rig(c.options);
    rig.link().SpeedIndex = 0;
    for (std::uint16_t key : c.keys) rig.keys.key(key);
    selectSpeed(rig.kt);
    EXPECT_EQ(rig.commands(), c.commands);
    EXPECT_EQ(rig.link().LinkSpeed, c.speed);
    EXPECT_EQ(rig.link().SpeedIndex, c.index);
    EXPECT_EQ(rig.programmer->wire().pcDivisor(), c.divisor);
    EXPECT_EQ(rig.programmer->wire().programmerDivisor(), c.divisor);
    if (!c.commands.empty()) {
      EXPECT_EQ(rig.text(15, 68, 10), (std::to_string(c.speed) + " bps   ").substr(0, 10));
      // The programmer answers at the new speed.
      rig.settle();
      const char enq[] = {kEnq, 0};
      char reply[kReplySize] = {};
      EXPECT_EQ(sendLine(rig.kt, enq), 0);
      EXPECT_EQ(readLine(rig.kt, reply), 0);
      EXPECT_EQ(reply[0], kAck);
    }
  }
}

}  // namespace
}  // namespace kt7
