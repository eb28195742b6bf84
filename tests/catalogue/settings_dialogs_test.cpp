#include "catalogue/settings_dialogs.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "catalogue/catalogue_rig.h"
#include "catalogue/device_record_apply.h"
#include "catalogue/status_panel.h"
#include "platform/unwind.h"
#include "screen/screen.h"

namespace kt7 {
namespace {

using test::CatalogueRig;
using test::recordNamed;

void press(CatalogueRig& rig, std::uint16_t key, int times = 1) {
  for (int i = 0; i < times; ++i) rig.keys.key(key);
}

void select(CatalogueRig& rig, const char* name) {
  const DeviceRecord& r = recordNamed(name);
  applyDeviceRecord(rig.kt, r.partName, r.algorithmLine, r.parameterCode);
  refreshStatusPanel(rig.kt);
}

// Exactly one of the rows from `first` carries the bar, 36 cells from column 5.
void expectBarOn(const CatalogueRig& rig, int row, int first, int last) {
  for (int r = first; r <= last; ++r) {
    bool lit = r == row;
    EXPECT_EQ(rig.attr(r, 5), lit ? 0x70 : 0x07) << "row " << r;
    EXPECT_EQ(rig.attr(r, 40), lit ? 0x70 : 0x07) << "row " << r;
  }
}

std::vector<float> volts(CatalogueRig& rig) {
  const float* v = rig.kt.device.VerifyVolt;
  return {v[0], v[1], v[2]};
}

TEST(VerifyVoltageDialog, ShowsTheNineChoicesInItsFrame) {
  CatalogueRig rig;
  EXPECT_THROW(selectVerifyVoltage(rig.kt), platform::InputExhausted);
  EXPECT_EQ(rig.text(2, 4, 23), " Select verify voltage.");
  const char* const texts[] = {"4.5V ",       "4.75V ",        "5.0V ",
                               "5.25V ",      "5.5V ",         "4.5|5.5V ",
                               "4.75|5.25V ", "4.5|5.0|5.5V ", "4.75|5.0|5.25V "};
  for (int i = 0; i < 9; ++i)
    EXPECT_EQ(rig.text(3 + i, 6, static_cast<int>(std::string(texts[i]).size())), texts[i]);
  // The rim: rows 2 and 12, columns 4 and 41, on cyan.
  for (auto [row, col] : {std::pair{2, 4}, {2, 41}, {12, 4}, {12, 41}, {7, 4}, {7, 41}})
    EXPECT_EQ(rig.attr(row, col), 0x30) << row << "," << col;
  EXPECT_EQ(rig.attr(12, 42), 0x07);
  expectBarOn(rig, 3, 3, 11);
}

// Each choice sends its letters; the echo makes them the verify voltages the panel shows.
TEST(VerifyVoltageDialog, EachChoiceSendsItsLettersAndShowsItsVoltages) {
  struct Case {
    std::uint16_t key;
    int times;
    const char* command;
    std::vector<float> volts;
    const char* shown;
  };
  const Case cases[] = {
      {kKeyDown, 0, "PH00", {4.5f, 0, 0}, "4.50 V      "},
      {kKeyDown, 1, "PI00", {4.75f, 0, 0}, "4.75 V      "},
      {kKeyDown, 2, "PJ00", {5.0f, 0, 0}, "5.00 V      "},
      {kKeyDown, 3, "PK00", {5.25f, 0, 0}, "5.25 V      "},
      {kKeyDown, 4, "PL00", {5.5f, 0, 0}, "5.50 V      "},
      {kKeyDown, 5, "PHL0", {4.5f, 5.5f, 0}, "4.50|5.50 V "},
      {kKeyDown, 6, "PIK0", {4.75f, 5.25f, 0}, "4.75|5.25 V "},
      {kKeyDown, 7, "PHJL", {4.5f, 5.0f, 5.5f}, "4.50-5.50 V "},
      {kKeyDown, 8, "PIJK", {4.75f, 5.0f, 5.25f}, "4.75-5.25 V "},
      // The bar wraps round both ways.
      {kKeyUp, 1, "PIJK", {4.75f, 5.0f, 5.25f}, "4.75-5.25 V "},
      {kKeyDown, 9, "PH00", {4.5f, 0, 0}, "4.50 V      "},
      {kKeyUp, 3, "PIK0", {4.75f, 5.25f, 0}, "4.75|5.25 V "},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.command);
    CatalogueRig rig;
    select(rig, "D2716");
    press(rig, kKeyLeft);  // ignored
    press(rig, c.key, c.times);
    press(rig, kKeyEnter);
    selectVerifyVoltage(rig.kt);
    EXPECT_TRUE(rig.keys.exhausted());
    EXPECT_EQ(rig.commands(), std::vector<std::string>{c.command});
    EXPECT_EQ(rig.programmer->firmware().verifyLetters(), c.command + 1);
    EXPECT_EQ(volts(rig), c.volts);
    EXPECT_EQ(rig.text(8, 68, 12), c.shown);
  }
}

TEST(VerifyVoltageDialog, TheBarFollowsUpAndDown) {
  struct Case {
    const char* name;
    std::vector<std::uint16_t> keys;
    int row;
  };
  const Case cases[] = {
      {"Up on 4.5V goes to 4.75|5.0|5.25V", {kKeyUp}, 11},
      {"Down on the last goes to the first", {kKeyUp, kKeyDown}, 3},
      {"three down", {kKeyDown, kKeyDown, kKeyDown}, 6},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    CatalogueRig rig;
    for (std::uint16_t k : c.keys) press(rig, k);
    EXPECT_THROW(selectVerifyVoltage(rig.kt), platform::InputExhausted);
    expectBarOn(rig, c.row, 3, 11);
  }
}

TEST(VerifyVoltageDialog, EscSendsNothingAndKeepsTheVoltages) {
  CatalogueRig rig;
  select(rig, "D2716");
  press(rig, kKeyDown, 4);
  press(rig, kKeyEsc);
  selectVerifyVoltage(rig.kt);
  EXPECT_TRUE(rig.commands().empty());
  EXPECT_EQ(volts(rig), (std::vector<float>{5.0f, 0, 0}));
}

// The programmer that does not echo the line: two lines under the frame and one key, the
// voltages as they were.
TEST(VerifyVoltageDialog, ARefusedLineShowsCanNotSetUp) {
  CatalogueRig rig("refuse=P");
  select(rig, "D2716");
  std::string first, second;
  press(rig, kKeyUp);
  press(rig, kKeyEnter);
  rig.keys.call([&] {
    first = rig.text(13, 6, 15);
    second = rig.text(14, 6, 14);
  });
  press(rig, keyCodeOf('x'));
  selectVerifyVoltage(rig.kt);
  EXPECT_TRUE(rig.keys.exhausted());
  EXPECT_EQ(first, "Can not set up.");
  EXPECT_EQ(second, "Pless any key.");
  EXPECT_EQ(rig.commands(), std::vector<std::string>{"PIJK"});
  EXPECT_EQ(rig.programmer->firmware().verifyLetters(), "");  // no set-up, no "P" taken
  EXPECT_EQ(volts(rig), (std::vector<float>{5.0f, 0, 0}));
  EXPECT_EQ(rig.text(8, 68, 12), "5.00 V      ");
}

// No answer at all: the link recovery's window and key wait, the voltages as they were.
TEST(VerifyVoltageDialog, ALinkFailureKeepsTheVoltages) {
  CatalogueRig rig("silentfrom=P");
  select(rig, "D2716");
  std::string window;
  press(rig, kKeyEnter);
  rig.keys.call([&] { window = rig.text(5, 10, 27); });
  press(rig, keyCodeOf('x'));
  selectVerifyVoltage(rig.kt);
  EXPECT_EQ(window, "Comunication error occured!");
  EXPECT_EQ(volts(rig), (std::vector<float>{5.0f, 0, 0}));
  EXPECT_NE(rig.text(13, 6, 15), "Can not set up.");
}

TEST(BusSizeDialog, ShowsItsThreeChoicesInItsFrame) {
  CatalogueRig rig;
  EXPECT_THROW(selectBusSize(rig.kt), platform::InputExhausted);
  EXPECT_EQ(rig.text(2, 6, 26), "Select bus size on target.");
  EXPECT_EQ(rig.text(3, 6, 5), "Byte ");
  EXPECT_EQ(rig.text(4, 6, 5), "Word ");
  EXPECT_EQ(rig.text(5, 6, 10), "Long_Word ");
  for (auto [row, col] : {std::pair{2, 4}, {2, 41}, {6, 4}, {6, 41}, {4, 4}, {4, 41}})
    EXPECT_EQ(rig.attr(row, col), 0x30) << row << "," << col;
  EXPECT_EQ(rig.attr(7, 4), 0x07);
  expectBarOn(rig, 3, 3, 5);
}

// The choice becomes BusSize and brings RomNumber back to 0; the panel shows both.
TEST(BusSizeDialog, ChoicesSetTheBusSize) {
  struct Case {
    const char* name;
    const char* device;
    std::vector<std::uint16_t> keys;
    int busSize;
    const char* shown;
  };
  const Case cases[] = {
      {"Byte", "D2716", {kKeyEnter}, 1, "Byte/0      "},
      {"Word", "D2716", {kKeyDown, kKeyEnter}, 2, "Word/0      "},
      {"Long_Word", "D2716", {kKeyDown, kKeyDown, kKeyEnter}, 4, "Long_Word/0 "},
      {"Up on Byte wraps to Long_Word", "D2716", {kKeyUp, kKeyEnter}, 4, "Long_Word/0 "},
      {"Down on Long_Word wraps to Byte",
       "D2716",
       {kKeyUp, kKeyDown, kKeyEnter},
       1,
       "Byte/0      "},
      {"Long_Word for a word device", "D27C210", {kKeyUp, kKeyEnter}, 4, "Long_Word/0 "},
      {"Word for a word device", "D27C210", {kKeyDown, kKeyEnter}, 2, "Word/0      "},
      // Refused without a word: the dialog stays open until a size that fits.
      {"Byte refused for a word device",
       "D27C210",
       {kKeyEnter, kKeyUp, kKeyEnter},
       4,
       "Long_Word/0 "},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    CatalogueRig rig;
    select(rig, c.device);
    rig.kt.device.RomNumber = 1;
    for (std::uint16_t k : c.keys) press(rig, k);
    selectBusSize(rig.kt);
    EXPECT_TRUE(rig.keys.exhausted());
    EXPECT_EQ(rig.kt.device.BusSize, c.busSize);
    EXPECT_EQ(rig.kt.device.RomNumber, 0);
    EXPECT_EQ(rig.text(11, 68, 12), c.shown);
    EXPECT_TRUE(rig.commands().empty());
  }
}

TEST(BusSizeDialog, ByteForAWordDeviceLeavesEverythingAndTheDialogOpen) {
  CatalogueRig rig;
  select(rig, "D27C210");
  rig.kt.device.BusSize = 4;
  rig.kt.device.RomNumber = 1;
  refreshStatusPanel(rig.kt);
  press(rig, kKeyEnter);
  EXPECT_THROW(selectBusSize(rig.kt), platform::InputExhausted);
  EXPECT_EQ(rig.kt.device.BusSize, 4);
  EXPECT_EQ(rig.kt.device.RomNumber, 1);
  EXPECT_EQ(rig.text(11, 68, 12), "Long_Word/1 ");
  expectBarOn(rig, 3, 3, 5);  // waiting for the next key on "Byte"
}

TEST(BusSizeDialog, EscLeavesTheBusAsItWas) {
  CatalogueRig rig;
  select(rig, "D2716");
  rig.kt.device.BusSize = 4;
  rig.kt.device.RomNumber = 3;
  press(rig, kKeyDown);
  press(rig, kKeyEsc);
  selectBusSize(rig.kt);
  EXPECT_EQ(rig.kt.device.BusSize, 4);
  EXPECT_EQ(rig.kt.device.RomNumber, 3);
}

}  // namespace
}  // namespace kt7
