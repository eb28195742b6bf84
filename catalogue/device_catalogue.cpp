#include "catalogue/device_catalogue.h"

#include <array>

#include "catalogue/catalogue_rows.h"

namespace kt7 {

// Defined in device_catalogue_data.cpp.
extern const std::array<CatalogueRow, kCatalogueSize> kCatalogueRows;
extern const std::array<DeviceRecord, kCatalogueSize> kDeviceCatalogue;
extern const std::array<RomTypeEntry, kRomTypeCount> kRomTypeList;
extern const DeviceRecord kDefaultDevice;

const DeviceRecord& catalogueRecord(int index) {
  if (index < 0 || index >= kCatalogueSize) return kDeviceCatalogue[kEndRecord];
  return kDeviceCatalogue[index];
}

const CatalogueRow& catalogueRow(int index) {
  if (index < 0 || index >= kCatalogueSize) return kCatalogueRows[kEndRecord];
  return kCatalogueRows[index];
}

bool isEndRecord(const DeviceRecord& record) {
  return record.makerId == 0xFFFF;
}

const RomTypeEntry& romTypeEntry(int entry) {
  if (entry < 0 || entry >= kRomTypeCount) return kRomTypeList[0];
  return kRomTypeList[entry];
}

const DeviceRecord& defaultDevice() {
  return kDefaultDevice;
}

int romTypeOfRecord(int index) {
  for (int entry = 1; entry < kRomTypeCount; ++entry) {
    const RomTypeEntry& e = kRomTypeList[entry];
    if (index >= e.firstRecord && index < e.firstRecord + e.count) return entry;
  }
  return -1;
}

}  // namespace kt7
