// Sector protection on the simulated chip: the choice, the bar of each mode, and a protected
// sector that later writes and erases cannot change.
#include <gtest/gtest.h>

#include <algorithm>

#include "ops/blank_erase_protect_engines.h"
#include "ops/engines.h"
#include "ops/erase_rig.h"
#include "platform/console/key_codes.h"
#include "sim/firmware_erase.h"
#include "testing/scripted_input.h"

namespace kt7::test {
namespace {

TEST(ChooseProtectMode, EnterTakesTheItemEscKeepsTheMode) {
  struct Case {
    const char* name;
    std::vector<std::uint16_t> keys;
    std::int16_t before, after;
  };
  const Case cases[] = {
      {"Enter on PROTECT", {kKeyEnter}, 2, 1},
      {"Up on PROTECT goes to UNPROTECT", {kKeyUp, kKeyEnter}, 1, 2},
      {"Down goes to UNPROTECT", {kKeyDown, kKeyEnter}, 1, 2},
      {"Down twice comes back", {kKeyDown, kKeyDown, kKeyEnter}, 2, 1},
      {"other keys are ignored", {kKeyF1, 'x', kKeyDown, kKeyEnter}, 1, 2},
      {"Esc keeps unprotect", {kKeyDown, kKeyUp, kKeyEsc}, 2, 2},
      {"Esc keeps protect", {kKeyDown, kKeyEsc}, 1, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    OpsRig rig;
    OpsRig::EngineRun run;
    rig.engine(
        run, [&](Kt7& kt) { kt.device.SectorProtectMode = c.before; },
        [](Kt7& kt) {
          chooseProtectMode(kt);
          return kt.device.SectorProtectMode;
        });
    for (std::uint16_t k : c.keys) {
      if (k == 'x')
        rig.keys().type("x");
      else
        rig.keys().key(k);
    }
    rig.run();
    EXPECT_EQ(run.result, c.after);
    // The window is gone again.
    for (int r = 4; r <= 9; ++r) EXPECT_EQ(rig.panelText(r), "") << r;
    EXPECT_TRUE(rig.keys().exhausted());
  }
}

// Both items can be read while the choice waits, the one without the bar in normal text.
TEST(ChooseProtectMode, ShowsBothItems) {
  OpsRig rig;
  OpsRig::EngineRun run;
  rig.engine(
      run, [](Kt7&) {},
      [](Kt7& kt) {
        chooseProtectMode(kt);
        return 0;
      });
  rig.keys().call([&] {
    EXPECT_EQ(rig.text(5, 6, 7), "PROTECT");
    EXPECT_EQ(rig.text(6, 6, 9), "UNPROTECT");
    EXPECT_EQ(rig.screen().at(5, 6).attr, 0x70);
    EXPECT_EQ(rig.screen().at(6, 6).attr, 0x07);
  });
  rig.keys().key(kKeyDown).call([&] {
    EXPECT_EQ(rig.screen().at(5, 6).attr, 0x07);
    EXPECT_EQ(rig.screen().at(6, 6).attr, 0x70);
  });
  rig.keys().key(kKeyEsc);
  rig.run();
  EXPECT_TRUE(rig.keys().exhausted());
}

// Unprotecting the 43 sectors of the device: the first half at once, then one cell per event
// from column 3, so that the 25th event reaches column 27 and from the 38th on nothing more is
// drawn.
TEST(ProtectEngine, UnprotectDrawsTheFirstHalfThenACellPerEvent) {
  OpsRig rig("protecttime=100,chip=MBM29F400T");
  BarHistory bar(rig);
  OpsRig::EngineRun run;
  rig.engine(
      run,
      [&](Kt7& kt) {
        selectPart(kt, "MBM29F400T");
        rig.programmer().chip().setProtected(0, rig.programmer().chip().size() - 1, true);
        kt.device.SectorProtectMode = 2;
      },
      [&](Kt7& kt) {
        return bar.watch([&] { return protectEngine(kt, 0, kt.device.DeviceEnd); });
      });
  rig.run();
  EXPECT_EQ(run.result, 0);
  EXPECT_EQ(chipOperations(rig), std::vector<std::string>{"&00000007FFFF"});
  std::vector<std::string> want = {emptyBar(), barOf(3, 22)};
  for (int last = 23; last <= 39; ++last) want.push_back(barOf(3, last));
  EXPECT_EQ(bar.states(), want);
  EXPECT_EQ(std::count(want.begin(), want.end(), barOf(3, 27)), 1);
  EXPECT_EQ(rig.panelText(6), "EXECUTING");
  EXPECT_FALSE(rig.programmer().chip().firstProtected(0, rig.programmer().chip().size() - 1));
  EXPECT_EQ(run.tones, 0);
}

// Protecting a range: one cell per sector, no half bar; the sectors stay protected, so a write
// into them and an erase over them fail on the chip with the programmer's reason.
TEST(ProtectEngine, ProtectedSectorsRefuseWritesAndErases) {
  OpsRig rig("protecttime=100,prog=0,chip=MBM29F400T");
  const sim::Sectors sectors{0x80000, 43};
  BarHistory bar(rig);
  OpsRig::EngineRun protect, write, erase, writeElsewhere;
  rig.engine(
      protect,
      [&](Kt7& kt) {
        selectPart(kt, "MBM29F400T");
        EXPECT_EQ(kt.device.SectorProtectMode, 1);
      },
      [&](Kt7& kt) { return bar.watch([&] { return protectEngine(kt, 0, 0x1FFFF); }); });
  rig.engine(
      write, [](Kt7& kt) { fillBuffer(kt, 0, 0x1000, opsPattern); },
      [](Kt7& kt) { return writeEngine(kt, 0x100, 0x1FF, 0x100); });
  rig.keys().type("x");
  rig.engine(
      erase, [](Kt7&) {}, [](Kt7& kt) { return eraseEngine(kt, 0, kt.device.DeviceEnd); });
  rig.keys().type("x");
  const std::uint32_t free = sectors.first(sectors.of(0x1FFFF) + 1);
  rig.engine(
      writeElsewhere, [](Kt7&) {},
      [&](Kt7& kt) {
        return writeEngine(kt, static_cast<std::int32_t>(free),
                           static_cast<std::int32_t>(free + 0xFF), 0x100);
      });
  rig.run();

  EXPECT_EQ(protect.result, 0);
  std::vector<std::string> want = {emptyBar()};
  for (std::uint32_t k = 0; k <= sectors.of(0x1FFFF); ++k)
    want.push_back(barOf(3, 3 + static_cast<int>(k)));
  EXPECT_EQ(bar.states(), want);
  sim::Chip& chip = rig.programmer().chip();
  EXPECT_TRUE(chip.isProtected(0));
  EXPECT_TRUE(chip.isProtected(free - 1));
  EXPECT_FALSE(chip.isProtected(free));

  EXPECT_EQ(write.result, -1);
  EXPECT_NE(write.row13.find("NG : 000100 Sector protected"), std::string::npos) << write.row13;
  EXPECT_EQ(rig.chip(0x100, 1), std::vector<std::uint8_t>{0xFF});
  EXPECT_EQ(erase.result, -1);
  EXPECT_EQ(erase.row13, "NG : 000000 Sector protected");
  EXPECT_EQ(writeElsewhere.result, 0);
  EXPECT_EQ(rig.chip(free, 1), std::vector<std::uint8_t>{opsPattern(0x100)});
  EXPECT_EQ(chipOperations(rig), (std::vector<std::string>{"%00000001FFFF", "E00000007FFFFc"}));
  EXPECT_TRUE(rig.keys().exhausted());
}

}  // namespace
}  // namespace kt7::test
