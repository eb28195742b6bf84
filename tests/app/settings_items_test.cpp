// The settings items of the main menu against the simulated programmer: "A. BUS_SIZE_SELECT",
// "B. ROM_No. INCREMENT" and "C. VERIFY_VOLT_SELECT", and what a device selection does to them.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "harness/rig.h"
#include "screen/screen.h"

namespace kt7::test {
namespace {

// Keys that choose a device through "1. ROM_TYPE_SELECT": down to the ROM type line, Enter,
// then Enter on the first record of its list unless the line is a direct one.
void chooseRomType(Rig& rig, int line, bool direct) {
  rig.keys().key(keyCodeOf('1')).key(kKeyEnter);
  for (int i = 0; i < line; ++i) rig.keys().key(kKeyDown);
  rig.keys().key(kKeyEnter);
  if (!direct) rig.keys().key(kKeyEnter);
}

// "A", Enter, then the bus-size dialog's keys.
void chooseBusSize(Rig& rig, std::vector<std::uint16_t> keys) {
  rig.keys().key(keyCodeOf('a')).key(kKeyEnter);
  for (std::uint16_t k : keys) rig.keys().key(k);
}

const std::vector<std::uint16_t> kLongWord = {kKeyUp, kKeyEnter};
const std::vector<std::uint16_t> kWord = {kKeyDown, kKeyEnter};

// "B" and Enter `steps` times, noting RomNumber and the panel's bus label after each.
void stepRomNumber(Rig& rig, int steps, std::vector<int>& seen, std::vector<std::string>& shown) {
  rig.keys().key(keyCodeOf('b'));
  for (int i = 0; i < steps; ++i) {
    rig.keys().key(kKeyEnter).call([&] {
      seen.push_back(rig.kt().device.RomNumber);
      shown.push_back(rig.text(11, 68, 12));
    });
  }
}

TEST(SettingsItems, RomNumberCyclesOverTheDevicesOfTheBus) {
  struct Case {
    const char* name;
    int romTypeLine;  // 0: the default HN27C256HG, byte-wide
    std::vector<std::uint16_t> busKeys;
    std::vector<int> seen;
    std::vector<std::string> shown;
  };
  const Case cases[] = {
      {"byte device, Long_Word",
       0,
       kLongWord,
       {1, 2, 3, 0, 1},
       {"Long_Word/1 ", "Long_Word/2 ", "Long_Word/3 ", "Long_Word/0 ", "Long_Word/1 "}},
      {"byte device, Word", 0, kWord, {1, 0, 1}, {"Word/1      ", "Word/0      ", "Word/1      "}},
      {"byte device, Byte", 0, {kKeyEnter}, {0, 0}, {"Byte/0      ", "Byte/0      "}},
      {"word device, Long_Word",
       13,
       kLongWord,
       {1, 0, 1},
       {"Long_Word/1 ", "Long_Word/0 ", "Long_Word/1 "}},
      {"word device, Word", 13, kWord, {0, 0, 0}, {"Word/0      ", "Word/0      ", "Word/0      "}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Rig rig;
    if (c.romTypeLine != 0) chooseRomType(rig, c.romTypeLine, false);
    chooseBusSize(rig, c.busKeys);
    std::vector<int> seen;
    std::vector<std::string> shown;
    stepRomNumber(rig, static_cast<int>(c.seen.size()), seen, shown);
    EXPECT_EQ(rig.run().exitCode, 3);
    EXPECT_TRUE(rig.keys().exhausted());
    EXPECT_EQ(seen, c.seen);
    EXPECT_EQ(shown, c.shown);
  }
}

// Choosing a device brings the bus back to the device's own width and ROM No. back to 0.
TEST(SettingsItems, ADeviceSelectionResetsBusSizeAndRomNumber) {
  struct Case {
    const char* name;
    int romTypeLine;
    bool direct;
    int busSize;
    const char* shown;
  };
  const Case cases[] = {
      {"D2716, byte-wide", 1, true, 1, "Byte/0      "},
      {"D27C210, 16 bits wide", 13, false, 2, "Word/0      "},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Rig rig;
    chooseBusSize(rig, kLongWord);
    std::vector<int> seen;
    std::vector<std::string> shown;
    stepRomNumber(rig, 2, seen, shown);
    chooseRomType(rig, c.romTypeLine, c.direct);
    EXPECT_EQ(rig.run().exitCode, 3);
    EXPECT_EQ(shown.back(), "Long_Word/2 ");
    EXPECT_EQ(rig.kt().device.BusSize, c.busSize);
    EXPECT_EQ(rig.kt().device.RomNumber, 0);
    EXPECT_EQ(rig.text(11, 68, 12), c.shown);
  }
}

// "C" and Enter open the dialog in the cleared panel; the menu comes back after it.
TEST(SettingsItems, VerifyVoltageFromTheMenu) {
  Rig rig;
  std::string title, menuRow;
  rig.keys().key(keyCodeOf('c')).key(kKeyEnter).call([&] { title = rig.text(2, 4, 23); });
  for (int i = 0; i < 8; ++i) rig.keys().key(kKeyDown);
  rig.keys().key(kKeyEnter).call([&] { menuRow = rig.text(13, 3, 22); });
  EXPECT_EQ(rig.run().exitCode, 3);
  EXPECT_EQ(title, " Select verify voltage.");
  EXPECT_EQ(menuRow, "C. VERIFY_VOLT_SELECT ");
  auto commands = rig.commands();
  EXPECT_EQ(std::count(commands.begin(), commands.end(), "PIJK"), 1);
  EXPECT_EQ(rig.text(8, 68, 12), "4.75-5.25 V ");
}

}  // namespace
}  // namespace kt7::test
