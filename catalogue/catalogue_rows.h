#pragma once
// The catalogue as it is written: each record with named columns, beside its set-up code, for the
// fields of the code that the program reads. The program reads only the records (catalogueRecord)
// and reads them through the code (parameter_code.h), the built-in records and the operator's own
// alike; the columns say the same for the reader of the table, and a test holds every column to
// what the program reads from its code.
#include <cstdint>

#include "catalogue/device_catalogue.h"

namespace kt7 {

struct CatalogueRow {
  // The record itself (DeviceRecord's fields).
  std::uint16_t makerId;
  std::uint16_t deviceId;
  char partName[12];
  char algorithmLine[46];
  char parameterCode[22];
  // The code's fields, as the program reads them.
  std::uint16_t DeviceTypeCode;  // positions 0-1
  std::uint32_t sizeKiB;         // position 1, the size digit d: 2^d KiB
  int WordDevice;                // position 13: 1 for "w" (a 16-bit device), else 0
  std::uint16_t SectorCount;     // positions 6-7
  float VerifyVolt[3];           // positions 16-18, 0 where no voltage
  char DeviceFlagChar = '0';     // position 19: "@" makes a device below type code 0xA0 erasable
  bool upload = false;           // position 20 "&": a device-side program follows the set-up
};

// Row by index 0..339; any other index gives the end record's row.
const CatalogueRow& catalogueRow(int index);

}  // namespace kt7
