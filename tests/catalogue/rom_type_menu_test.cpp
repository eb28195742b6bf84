#include "catalogue/rom_type_menu.h"

#include <gtest/gtest.h>

#include <string>

#include "catalogue/catalogue_rig.h"
#include "catalogue/device_catalogue.h"
#include "platform/unwind.h"
#include "screen/screen.h"

namespace kt7 {
namespace {

using test::CatalogueRig;

void press(CatalogueRig& rig, std::uint16_t key, int times = 1) {
  for (int i = 0; i < times; ++i) rig.keys.key(key);
}

std::string romTypeText(int entry) {
  return std::string(romTypeEntry(entry).text, 47);
}

std::string algorithmText(int record) {
  return std::string(catalogueRecord(record).algorithmLine, 44);
}

// Rows 3 to 15 show the ROM type list from line `first` on.
void expectRomTypeRows(const CatalogueRig& rig, int first) {
  for (int j = 0; j < 13; ++j)
    EXPECT_EQ(rig.text(3 + j, 3, 47), romTypeText(first + j)) << "row " << 3 + j;
}

// Rows 4 to 15 show the algorithm lines of the records from `first` on.
void expectAlgorithmRows(const CatalogueRig& rig, int first, int visible = 12) {
  for (int j = 0; j < visible; ++j)
    EXPECT_EQ(rig.text(4 + j, 3, 44), algorithmText(first + j)) << "row " << 4 + j;
  for (int row = 4 + visible; row <= 15; ++row)
    EXPECT_EQ(rig.text(row, 3, 46), std::string(46, ' ')) << "row " << row;
}

// Exactly one row of the list, 47 cells from column 3, carries the highlight bar.
void expectHighlightOn(const CatalogueRig& rig, int row, int firstRow) {
  for (int r = firstRow; r <= 15; ++r) {
    bool lit = r == row;
    EXPECT_EQ(rig.attr(r, 3), lit ? 0x70 : 0x07) << "row " << r;
    EXPECT_EQ(rig.attr(r, 49), lit ? 0x70 : 0x07) << "row " << r;
  }
}

void expectRomTypeTitle(const CatalogueRig& rig) {
  EXPECT_EQ(rig.text(2, 3, 17), " Select ROM type ");
  EXPECT_EQ(rig.attr(2, 3), 0x30);
  EXPECT_EQ(rig.attr(2, 40), 0x30);
}

// Runs the menu until it waits for a key the script does not have.
void runUntilIdle(CatalogueRig& rig) {
  EXPECT_THROW(selectRomType(rig.kt), platform::InputExhausted);
}

TEST(RomTypeMenu, OpensOnTheFirstLine) {
  CatalogueRig rig;
  runUntilIdle(rig);
  expectRomTypeTitle(rig);
  expectRomTypeRows(rig, 0);
  expectHighlightOn(rig, 3, 3);
}

TEST(RomTypeMenu, MovesAndScrollsWithinTheList) {
  struct Case {
    const char* name;
    int downs;
    int ups;
    int firstShown;
    int cursorRow;
  };
  const Case cases[] = {
      {"Up on the first line does nothing", 0, 1, 0, 3},
      {"down to the 13th row", 12, 0, 0, 15},
      {"Down from the 13th row scrolls", 13, 0, 1, 15},
      {"down to line 69", 69, 0, 57, 15},
      {"Down on line 69 does nothing", 75, 0, 57, 15},
      {"up within the rows after a scroll", 13, 12, 1, 3},
      {"Up from the top row scrolls back", 13, 13, 0, 3},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    CatalogueRig rig;
    press(rig, kKeyDown, c.downs);
    press(rig, kKeyUp, c.ups);
    press(rig, kKeyF1);  // ignored
    runUntilIdle(rig);
    expectRomTypeRows(rig, c.firstShown);
    expectHighlightOn(rig, c.cursorRow, 3);
  }
}

TEST(RomTypeMenu, EscLeavesWithoutASelection) {
  CatalogueRig rig;
  press(rig, kKeyDown, 3);
  press(rig, kKeyEsc);
  selectRomType(rig.kt);
  EXPECT_TRUE(rig.keys.exhausted());
  EXPECT_TRUE(rig.commands().empty());
  EXPECT_STREQ(rig.kt.device.DeviceName, "");
}

TEST(RomTypeMenu, TheFirstLineSelectsByIdCode) {
  CatalogueRig rig("id=0401E3");
  press(rig, kKeyEnter);
  selectRomType(rig.kt);
  EXPECT_STREQ(rig.kt.device.DeviceName, "MBM27C512");
  EXPECT_STREQ(rig.kt.device.AlgorithmLabel, "FUJITSU2    ");
}

TEST(RomTypeMenu, AFailedIdSelectionStaysInTheRedrawnMenu) {
  CatalogueRig rig("id=7F1234");
  press(rig, kKeyEnter);
  press(rig, keyCodeOf('x'));  // closes the ID box
  runUntilIdle(rig);
  expectRomTypeTitle(rig);
  expectRomTypeRows(rig, 0);
  expectHighlightOn(rig, 3, 3);
}

TEST(RomTypeMenu, ADirectLineSelectsItsRecordEvenWhenTheSetUpIsRefused) {
  CatalogueRig rig("refuse=T");
  press(rig, kKeyDown);
  press(rig, kKeyEnter);
  press(rig, keyCodeOf('x'));  // closes "Can not set up."
  selectRomType(rig.kt);
  EXPECT_TRUE(rig.keys.exhausted());
  EXPECT_EQ(rig.commands(), std::vector<std::string>{"T11UJ000000000b00J000"});
  EXPECT_STREQ(rig.kt.device.DeviceName, "D2716");
  EXPECT_EQ(rig.kt.device.DeviceEnd, 0x7FF);
  EXPECT_EQ(rig.text(2, 68, 5), "D2716");
}

TEST(RomTypeMenu, ADirectLineShowsTheSetUpBoxWhenRefused) {
  CatalogueRig rig("refuse=T");
  press(rig, kKeyDown);
  press(rig, kKeyEnter);
  runUntilIdle(rig);
  EXPECT_EQ(rig.text(13, 3, 15), "Can not set up.");
}

TEST(AlgorithmList, AGroupOfOneRecordShowsOneRow) {
  CatalogueRig rig;
  press(rig, kKeyDown, 48);  // "29F080  :  Flash Memory            *ADP-D"
  press(rig, kKeyEnter);
  press(rig, kKeyDown, 2);
  runUntilIdle(rig);
  ASSERT_EQ(romTypeEntry(48).count, 1);
  EXPECT_EQ(rig.text(2, 3, 44), " Select algolithm" + std::string(27, ' '));
  EXPECT_EQ(rig.attr(2, 3), 0x30);
  EXPECT_EQ(rig.text(3, 3, 45), "algolithm     Vpp    Vcc  Puls_W  ADD  Retry ");
  EXPECT_EQ(rig.attr(3, 3), 0x02);
  expectAlgorithmRows(rig, romTypeEntry(48).firstRecord, 1);
  expectHighlightOn(rig, 4, 4);
  EXPECT_TRUE(rig.commands().empty());
}

TEST(AlgorithmList, EnterSetsUpAndSelectsTheRecord) {
  CatalogueRig rig;
  press(rig, kKeyDown, 9);  // "27256A  :  Vpp = 12.5V"
  press(rig, kKeyEnter);
  press(rig, kKeyDown, 7);
  press(rig, kKeyEnter);
  selectRomType(rig.kt);
  const DeviceRecord& chosen = catalogueRecord(romTypeEntry(9).firstRecord + 7);
  EXPECT_STREQ(chosen.partName, "HN27C256HG");
  EXPECT_EQ(rig.commands(), std::vector<std::string>{std::string("T") + chosen.parameterCode});
  EXPECT_STREQ(rig.kt.device.DeviceName, "HN27C256HG");
  EXPECT_EQ(rig.text(7, 68, 9), "0.2*n  ms");
}

TEST(AlgorithmList, ANineteenRecordGroupScrollsAfterTheTwelfthRow) {
  struct Case {
    const char* name;
    int downs;
    int ups;
    int firstShown;  // within the group
    int cursorRow;
  };
  const Case cases[] = {
      {"down to the 12th row", 11, 0, 0, 15},
      {"Down from the 12th row scrolls", 12, 0, 1, 15},
      {"down to the last record", 18, 0, 7, 15},
      {"Down on the last record does nothing", 21, 0, 7, 15},
      {"Up from the top row scrolls back", 12, 12, 0, 4},
      {"Up on the first record does nothing", 0, 2, 0, 4},
  };
  const RomTypeEntry& group = romTypeEntry(9);
  ASSERT_EQ(group.count, 19);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    CatalogueRig rig;
    press(rig, kKeyDown, 9);
    press(rig, kKeyEnter);
    press(rig, kKeyDown, c.downs);
    press(rig, kKeyUp, c.ups);
    runUntilIdle(rig);
    expectAlgorithmRows(rig, group.firstRecord + c.firstShown);
    expectHighlightOn(rig, c.cursorRow, 4);
  }
}

TEST(AlgorithmList, AFailedSetUpRedrawsTheSameRowsWithTheCursorKept) {
  CatalogueRig rig("refuse=T");
  const RomTypeEntry& group = romTypeEntry(9);
  press(rig, kKeyDown, 9);
  press(rig, kKeyEnter);
  press(rig, kKeyDown, 15);
  press(rig, kKeyEnter);
  press(rig, keyCodeOf('x'));  // closes "Can not set up."
  runUntilIdle(rig);
  EXPECT_EQ(rig.commands(),
            std::vector<std::string>{std::string("T") +
                                     catalogueRecord(group.firstRecord + 15).parameterCode});
  expectAlgorithmRows(rig, group.firstRecord + 4);
  expectHighlightOn(rig, 15, 4);
  EXPECT_STREQ(rig.kt.device.DeviceName, "");
}

TEST(AlgorithmList, EscReturnsToTheFullyRedrawnRomTypeList) {
  CatalogueRig rig;
  press(rig, kKeyDown, 9);
  press(rig, kKeyEnter);
  press(rig, kKeyDown, 3);
  press(rig, kKeyEsc);
  runUntilIdle(rig);
  expectRomTypeTitle(rig);
  expectRomTypeRows(rig, 0);
  expectHighlightOn(rig, 12, 3);
  EXPECT_TRUE(rig.commands().empty());
}

TEST(AlgorithmList, ReturnsTheIndexWithinTheGroup) {
  CatalogueRig rig;
  const RomTypeEntry& group = romTypeEntry(21);
  press(rig, kKeyDown, 5);
  press(rig, kKeyEnter);
  EXPECT_EQ(selectAlgorithm(rig.kt, group.firstRecord, group.count), 5);
  EXPECT_STREQ(rig.kt.device.DeviceName, catalogueRecord(group.firstRecord + 5).partName);
  CatalogueRig esc;
  press(esc, kKeyEsc);
  EXPECT_EQ(selectAlgorithm(esc.kt, group.firstRecord, group.count), -1);
}

}  // namespace
}  // namespace kt7
