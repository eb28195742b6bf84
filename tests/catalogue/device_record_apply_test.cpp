#include "catalogue/device_record_apply.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "catalogue/catalogue_rig.h"
#include "catalogue/device_catalogue.h"
#include "catalogue/voltage_letters.h"

namespace kt7 {
namespace {

using test::CatalogueRig;
using test::recordNamed;

void apply(CatalogueRig& rig, const DeviceRecord& r) {
  applyDeviceRecord(rig.kt, r.partName, r.algorithmLine, r.parameterCode);
}

TEST(VoltageLetters, EveryLetterAndNothingElse) {
  struct Case {
    char letter;
    float volts;
  };
  const Case cases[] = {{'H', 4.5f},   {'I', 4.75f}, {'J', 5.0f},  {'K', 5.25f}, {'L', 5.5f},
                        {'M', 6.0f},   {'N', 6.25f}, {'O', 6.5f},  {'P', 12.0f}, {'Q', 12.5f},
                        {'R', 12.75f}, {'S', 13.0f}, {'T', 21.0f}, {'U', 25.0f}, {'0', 0.0f},
                        {'G', 0.0f},   {'V', 0.0f},  {'j', 0.0f},  {0, 0.0f}};
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(1, c.letter));
    EXPECT_FLOAT_EQ(voltageOfLetter(c.letter), c.volts);
  }
}

// What selecting a record leaves in the device's record and the stored range.
struct Selection {
  const char* part;
  std::int32_t deviceEnd;
  std::int16_t busSize;
  std::int16_t wordDevice;
  std::int16_t typeCode;
  std::uint16_t sectorCount;
  char flag;
};

TEST(ApplyDeviceRecord, TakesSizeWidthAndCodesFromTheRecord) {
  const Selection cases[] = {
      {"D2716", 0x7FF, 1, 0, 0x11, 0x00, '0'},
      {"MBM29F033", 0x3FFFFF, 1, 0, 0xBC, 0x40, 'F'},
      {"D27C210", 0x1FFFF, 2, 1, 0x47, 0xC9, '1'},
      // "0b" in the sector field is read with the program's digit rule: 0 x 16 + 43.
      {"MBM29F400T", 0x7FFFF, 2, 1, 0xE9, 43, '0'},
      {"MX26C512A", 0xFFFF, 1, 0, 0x16, 0xC9, '@'},
  };
  for (const Selection& c : cases) {
    SCOPED_TRACE(c.part);
    CatalogueRig rig;
    rig.kt.device.BusSize = 4;  // the operator's choice is replaced by the device's own width
    rig.kt.device.RomNumber = 3;
    rig.kt.device.DeviceEnd = 0x3F;  // a device of another size was selected before
    apply(rig, recordNamed(c.part));
    const AppState& s = rig.state();
    EXPECT_STREQ(rig.kt.device.DeviceName, c.part);
    EXPECT_EQ(rig.kt.device.DeviceStart, 0);
    EXPECT_EQ(rig.kt.device.DeviceEnd, c.deviceEnd);
    EXPECT_EQ(rig.kt.device.BusSize, c.busSize);
    EXPECT_EQ(rig.kt.device.WordDevice, c.wordDevice);
    EXPECT_EQ(rig.kt.device.RomNumber, 0);
    EXPECT_EQ(rig.kt.device.DeviceTypeCode, c.typeCode);
    EXPECT_EQ(rig.kt.device.SectorCount, c.sectorCount);
    EXPECT_EQ(rig.kt.device.DeviceFlagChar, c.flag);
    EXPECT_EQ(s.RangeStart, 0);
    EXPECT_EQ(s.RangeEnd, c.deviceEnd);
    EXPECT_EQ(s.RangeBufferStart, 0);
  }
}

TEST(ApplyDeviceRecord, CutsTheAlgorithmLineIntoItsFields) {
  CatalogueRig rig;
  apply(rig, recordNamed("HN27C256HG"));
  EXPECT_STREQ(rig.kt.device.AlgorithmLabel, "HITACHI2    ");
  EXPECT_STREQ(rig.kt.device.VppText, "12.5 ");
  EXPECT_STREQ(rig.kt.device.VccText, "6.0  ");
  EXPECT_STREQ(rig.kt.device.PulseText, "0.2  ");
  EXPECT_STREQ(rig.kt.device.AddPulseText, "0.2*n ");
}

TEST(ApplyDeviceRecord, ReadsTheThreeVerifyLetters) {
  struct Case {
    const char* code;
    float volts[3];
  };
  const Case cases[] = {
      {"11UJ000000000b00J000", {5.0f, 0, 0}},
      {"E7JJ000001000w19IJK0&", {4.75f, 5.0f, 5.25f}},
      {"E7JJ000001000w19HL00&", {4.5f, 5.5f, 0}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.code);
    CatalogueRig rig;
    applyDeviceRecord(rig.kt, "X", "INTEL       : 25.0   5.0   50.0  -----    1 ", c.code);
    for (int i = 0; i < 3; ++i) EXPECT_FLOAT_EQ(rig.kt.device.VerifyVolt[i], c.volts[i]);
  }
}

// The first device gets its whole range, also one of 128 KiB, the size DeviceEnd starts with
// (a batch run selects no default device first): the range it starts with is 0 to 0x7FFF.
TEST(ApplyDeviceRecord, TheFirstDeviceGetsItsWholeRange) {
  for (const char* part : {"D27C100", "D27C256", "AM29F002BT"}) {
    SCOPED_TRACE(part);
    CatalogueRig rig;
    AppState& s = rig.state();
    ASSERT_EQ(s.RangeEnd, 0x7FFF);
    apply(rig, recordNamed(part));
    EXPECT_EQ(s.RangeStart, 0);
    EXPECT_EQ(s.RangeEnd, rig.kt.device.DeviceEnd);
    EXPECT_EQ(s.RangeBufferStart, 0);
  }
}

TEST(ApplyDeviceRecord, ADeviceOfTheSameSizeKeepsTheStoredRange) {
  CatalogueRig rig;
  apply(rig, recordNamed("D27256"));
  AppState& s = rig.state();
  s.RangeStart = 0x100;
  s.RangeEnd = 0x1FF;
  s.RangeBufferStart = 0x4000;
  apply(rig, recordNamed("HN27C256HG"));  // also 32 KiB
  EXPECT_EQ(s.RangeStart, 0x100);
  EXPECT_EQ(s.RangeEnd, 0x1FF);
  EXPECT_EQ(s.RangeBufferStart, 0x4000);
  apply(rig, recordNamed("D2716"));  // 2 KiB: the range follows the new device
  EXPECT_EQ(s.RangeStart, 0);
  EXPECT_EQ(s.RangeEnd, 0x7FF);
  EXPECT_EQ(s.RangeBufferStart, 0);
}

TEST(ApplyDeviceRecord, RaisesTheBufferTopButNeverLowersIt) {
  CatalogueRig rig;
  apply(rig, recordNamed("MBM29F033"));
  EXPECT_EQ(rig.kt.store.BufferTop, 0x3FFFFF);
  apply(rig, recordNamed("D2716"));
  EXPECT_EQ(rig.kt.store.BufferTop, 0x3FFFFF);
}

TEST(ApplyDeviceRecord, OffersSectorProtectionOnlyForTheWordFlashOfNewFirmware) {
  struct Case {
    const char* part;
    int firmware;
    int mode;
  };
  const Case cases[] = {
      {"MBM29F200T", 37, 0},  {"MBM29F200T", 38, 1},  {"MBM29F400T", 37, 0},
      {"MBM29F400T", 38, 1},  {"MBM29F800T", 37, 0},  {"MBM29F800T", 40, 1},
      {"MBM29LV160T", 38, 0}, {"MBM29LV160T", 40, 0}, {"D2716", 40, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.part) + " fw " + std::to_string(c.firmware));
    CatalogueRig rig;
    rig.link().FirmwareVersion = static_cast<std::int16_t>(c.firmware);
    rig.kt.device.SectorProtectMode = 2;
    apply(rig, recordNamed(c.part));
    EXPECT_EQ(rig.kt.device.SectorProtectMode, c.mode);
  }
}

}  // namespace
}  // namespace kt7
