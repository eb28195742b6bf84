// The catalogue's named columns against the set-up codes beside them: the program reads only the
// code, so a column that says something else misleads whoever reads or edits the table.
#include "catalogue/catalogue_rows.h"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>

#include "catalogue/parameter_code.h"
#include "catalogue/voltage_letters.h"

namespace kt7 {
namespace {

// The columns of `row` that differ from what the program reads from its code, by name.
std::string disagreements(const CatalogueRow& row) {
  const char* code = row.parameterCode;
  std::string found;
  auto check = [&](bool same, const char* column) {
    if (!same) found += (found.empty() ? "" : " ") + std::string(column);
  };
  check(row.DeviceTypeCode == typeCodeOf(code), "DeviceTypeCode");
  check(static_cast<std::int64_t>(row.sizeKiB) * 1024 == deviceSizeOf(code), "sizeKiB");
  check(row.WordDevice == (isWordCode(code) ? 1 : 0), "WordDevice");
  check(row.SectorCount == sectorCountOf(code), "SectorCount");
  bool volts = true;
  for (int i = 0; i < 3; ++i) volts = volts && row.VerifyVolt[i] == voltageOfLetter(code[16 + i]);
  check(volts, "VerifyVolt");
  check(row.DeviceFlagChar == code[19], "DeviceFlagChar");
  check(row.upload == needsUpload(code), "upload");
  return found;
}

TEST(CatalogueRows, EveryNamedColumnSaysWhatTheCodeSays) {
  for (int i = 0; i < kCatalogueSize; ++i) {
    SCOPED_TRACE("record " + std::to_string(i) + " " + catalogueRow(i).partName);
    EXPECT_EQ(disagreements(catalogueRow(i)), "");
  }
}

TEST(CatalogueRows, EachRowIsTheRecordOfTheSameIndex) {
  for (int i = -1; i <= kCatalogueSize; ++i) {
    SCOPED_TRACE(i);
    const CatalogueRow& row = catalogueRow(i);
    const DeviceRecord& record = catalogueRecord(i);
    EXPECT_EQ(row.makerId, record.makerId);
    EXPECT_EQ(row.deviceId, record.deviceId);
    EXPECT_EQ(std::memcmp(row.partName, record.partName, sizeof record.partName), 0);
    EXPECT_EQ(std::memcmp(row.algorithmLine, record.algorithmLine, sizeof record.algorithmLine), 0);
    EXPECT_EQ(std::memcmp(row.parameterCode, record.parameterCode, sizeof record.parameterCode), 0);
  }
}

// The check itself: a column or a code character changed in a row of each kind is caught, and
// named. Record 199 (MX26C512A, "16RN01C900001b19J00@&") is erasable by its flag and uploads;
// record 302 (MBM29F400T, "E9JJ000b01000w19J000") is a word flash with "0b" sectors.
struct PlantedFault {
  const char* name;
  int record;
  std::function<void(CatalogueRow&)> plant;
  const char* caught;
};

const PlantedFault kPlantedFaults[] = {
    {"type code", 199, [](CatalogueRow& r) { r.DeviceTypeCode = 0x17; }, "DeviceTypeCode"},
    {"size digit in the code", 199, [](CatalogueRow& r) { r.parameterCode[1] = '7'; },
     "DeviceTypeCode sizeKiB"},
    {"size", 302, [](CatalogueRow& r) { r.sizeKiB = 256; }, "sizeKiB"},
    {"width", 302, [](CatalogueRow& r) { r.WordDevice = 0; }, "WordDevice"},
    {"width letter in the code", 199, [](CatalogueRow& r) { r.parameterCode[13] = 'w'; },
     "WordDevice"},
    {"sector count", 302, [](CatalogueRow& r) { r.SectorCount = 11; }, "SectorCount"},
    {"sector digit in the code", 302, [](CatalogueRow& r) { r.parameterCode[7] = 'B'; },
     "SectorCount"},
    {"last verify voltage", 199, [](CatalogueRow& r) { r.VerifyVolt[2] = 5.0f; }, "VerifyVolt"},
    {"verify letter in the code", 302, [](CatalogueRow& r) { r.parameterCode[16] = 'I'; },
     "VerifyVolt"},
    {"flag", 199, [](CatalogueRow& r) { r.DeviceFlagChar = '0'; }, "DeviceFlagChar"},
    {"upload", 302, [](CatalogueRow& r) { r.upload = true; }, "upload"},
    {"upload mark in the code", 199, [](CatalogueRow& r) { r.parameterCode[20] = 0; }, "upload"},
};

TEST(CatalogueRows, TheCheckNamesAColumnThatDisagrees) {
  for (const PlantedFault& f : kPlantedFaults) {
    SCOPED_TRACE(f.name);
    CatalogueRow row = catalogueRow(f.record);
    ASSERT_EQ(disagreements(row), "");
    f.plant(row);
    EXPECT_EQ(disagreements(row), f.caught);
  }
}

}  // namespace
}  // namespace kt7
