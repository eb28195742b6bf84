#include "catalogue/status_panel.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "catalogue/catalogue_rig.h"
#include "catalogue/device_catalogue.h"
#include "catalogue/device_record_apply.h"
#include "screen/screen.h"

namespace kt7 {
namespace {

using test::CatalogueRig;
using test::recordNamed;

void select(CatalogueRig& rig, const char* name) {
  const DeviceRecord& r = recordNamed(name);
  applyDeviceRecord(rig.kt, r.partName, r.algorithmLine, r.parameterCode);
  refreshStatusPanel(rig.kt);
}

// A value as the panel shows it: row, column and the text from there.
struct Shown {
  int row;
  int col;
  const char* text;
};

TEST(StatusPanel, ShowsTheSelectedDevice) {
  struct Case {
    const char* part;
    std::vector<Shown> shown;
  };
  const Case cases[] = {
      {"D2716",
       {{2, 68, "D2716        "},
        {3, 68, "INTEL       "},
        {4, 68, "25.0  V"},
        {5, 68, "5.0   V"},
        {6, 68, "50.0  ms"},
        {7, 68, "-----    "},  // no " ms" after a missing additional pulse
        {8, 68, "5.00 V      "},
        {9, 68, "0-0007FF"},
        {10, 70, "0000"},
        {11, 68, "Byte/0      "},
        {15, 68, "9600 bps"}}},
      {"HN27C256HG",
       {{2, 68, "HN27C256HG"},
        {3, 68, "HITACHI2    "},
        {4, 68, "12.5  V"},
        {7, 68, "0.2*n  ms"},
        {9, 68, "0-007FFF"}}},
      {"D27C210", {{9, 68, "0-01FFFF"}, {11, 68, "Word/0      "}}},
      {"MBM29F033", {{9, 68, "0-3FFFFF"}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.part);
    CatalogueRig rig;
    select(rig, c.part);
    for (const Shown& s : c.shown)
      EXPECT_EQ(rig.text(s.row, s.col, static_cast<int>(std::strlen(s.text))), s.text)
          << "row " << s.row;
  }
}

// A shorter value leaves nothing of the longer one before it (" ms" after "-----" would say a
// pulse width that the device has not got).
TEST(StatusPanel, ValuesOfThePreviousDeviceDoNotShowThrough) {
  CatalogueRig rig;
  select(rig, "HN27C256HG");
  select(rig, "D2716");
  EXPECT_EQ(rig.text(7, 68, 12), "-----       ");
  EXPECT_EQ(rig.text(4, 68, 12), "25.0  V     ");
}

TEST(StatusPanel, VerifyVoltagesReadAsOneTwoOrARange) {
  struct Case {
    const char* letters;
    const char* shown;
  };
  const Case cases[] = {
      {"J00", "5.00 V      "},
      {"HL0", "4.50|5.50 V "},
      {"HJL", "4.50-5.50 V "},
      {"IJK", "4.75-5.25 V "},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.letters);
    CatalogueRig rig;
    std::string code = "11UJ000000000b00" + std::string(c.letters) + "0";
    applyDeviceRecord(rig.kt, "TEST", "INTEL       : 25.0   5.0   50.0  -----    1 ", code.c_str());
    // A longer text shown before must not show through.
    rig.kt.device.VerifyVolt[2] = 5.25f;
    rig.kt.device.VerifyVolt[1] = 5.0f;
    refreshStatusPanel(rig.kt);
    applyDeviceRecord(rig.kt, "TEST", "INTEL       : 25.0   5.0   50.0  -----    1 ", code.c_str());
    refreshStatusPanel(rig.kt);
    EXPECT_EQ(rig.text(8, 68, 12), c.shown);
  }
}

TEST(StatusPanel, BusSizeAndRomNumber) {
  struct Case {
    std::int16_t busSize;
    std::int16_t romNumber;
    const char* shown;
  };
  const Case cases[] = {
      {1, 0, "Byte/0      "},
      {2, 1, "Word/1      "},
      {4, 1, "Long_Word/1 "},
      {4, 3, "Long_Word/3 "},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.shown);
    CatalogueRig rig;
    select(rig, "D27C210");
    rig.kt.device.BusSize = c.busSize;
    rig.kt.device.RomNumber = c.romNumber;
    refreshStatusPanel(rig.kt);
    EXPECT_EQ(rig.text(11, 68, 12), c.shown);
  }
}

TEST(StatusPanel, FileAndLoadRangeAndCheckSum) {
  CatalogueRig rig;
  select(rig, "D2716");
  rig.state().FileName = "ROM.BIN";
  rig.kt.store.LoadStart = 0x100;
  rig.kt.store.LoadEnd = 0x12FF;
  rig.link().CheckSum = 0xBEEF;
  rig.link().LinkSpeed = 115200;
  refreshStatusPanel(rig.kt);
  EXPECT_EQ(rig.text(10, 70, 4), "BEEF");
  EXPECT_EQ(rig.text(12, 68, 12), "ROM.BIN     ");
  EXPECT_EQ(rig.text(13, 70, 7), "000100-");
  EXPECT_EQ(rig.text(14, 73, 6), "0012FF");
  EXPECT_EQ(rig.text(15, 68, 10), "115200 bps");
}

// Nothing of a value is drawn outside its field: a long file name shows its first 12
// characters, and neither it nor a number of more digits than its field reaches the frame in
// column 80 or wraps onto the rows below.
TEST(StatusPanel, ValuesStayInsideTheirFields) {
  struct Case {
    const char* name;
    std::string fileName;
    std::int32_t loadStart, loadEnd;
    const char* shownName;
  };
  const Case kCases[] = {
      {"12 characters", "ABCDEFGH.BIN", 0, 0x7FFF, "ABCDEFGH.BIN"},
      {"13 characters", "ABCDEFGHI.BIN", 0, 0x7FFF, "ABCDEFGHI.BI"},
      {"114 characters", std::string(110, 'n') + ".bin", 0, 0x7FFF, "nnnnnnnnnnnn"},
      {"numbers of eight digits", "A.BIN", 0x10000000, 0x7FFFFFFF, "A.BIN       "},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    CatalogueRig rig;
    select(rig, "D2716");
    for (int row = 1; row <= 25; ++row) writeText(rig.kt, row, 80, "|", 1, 0x07);
    writeText(rig.kt, 13, 1, "<<<<<<<<<<", 10, 0x07);
    const std::string below = rig.console.rowText(16);
    rig.state().FileName = c.fileName;
    rig.kt.store.LoadStart = c.loadStart;
    rig.kt.store.LoadEnd = c.loadEnd;
    rig.link().LinkSpeed = 1234567890;
    refreshStatusPanel(rig.kt);
    EXPECT_EQ(rig.text(12, 68, 12), c.shownName);
    for (int row = 1; row <= 25; ++row) EXPECT_EQ(rig.text(row, 80, 1), "|") << row;
    EXPECT_EQ(rig.text(13, 1, 10), "<<<<<<<<<<");
    EXPECT_EQ(rig.console.rowText(16), below);
    EXPECT_EQ(rig.state().FileName, c.fileName);  // the whole name is kept
  }
}

TEST(StatusPanel, EraseLabelFollowsTheDeviceAndStaysHighlighted) {
  CatalogueRig rig;
  select(rig, "MBM29F040");
  EXPECT_EQ(rig.text(25, 55, 5), "ERASE");
  select(rig, "P28F256");  // type code 0xA5, the lowest row of flash
  EXPECT_EQ(rig.text(25, 55, 5), "ERASE");
  select(rig, "MX26C512A");  // "@": erasable below type code 0xA0
  EXPECT_EQ(rig.text(25, 55, 5), "ERASE");
  select(rig, "D2716");
  EXPECT_EQ(rig.text(25, 55, 6), "      ");
  for (int col = 55; col < 61; ++col) EXPECT_EQ(rig.attr(25, col), 0x70) << "column " << col;
}

TEST(StatusPanel, ProtectLabelWithSectorProtection) {
  CatalogueRig rig("fw=38");
  select(rig, "MBM29F200T");
  EXPECT_EQ(rig.text(25, 64, 7), "PROTECT");
  select(rig, "MBM29LV160T");
  EXPECT_EQ(rig.text(25, 64, 6), "      ");
  for (int col = 64; col < 71; ++col) EXPECT_EQ(rig.attr(25, col), 0x70) << "column " << col;
}

TEST(StatusPanel, TheFullScreenEditorKeepsItsOwnKeyBar) {
  CatalogueRig rig;
  for (int col = 1; col <= 80; ++col) rig.console.at(25, col) = {'x', 0x1E};
  rig.kt.screen.FullScreenEditor = 1;
  select(rig, "MBM29F040");
  for (int col = 1; col <= 80; ++col) {
    EXPECT_EQ(rig.console.at(25, col).ch, 'x') << "column " << col;
    EXPECT_EQ(rig.attr(25, col), 0x1E) << "column " << col;
  }
  EXPECT_EQ(rig.text(2, 68, 9), "MBM29F040");
}

}  // namespace
}  // namespace kt7
