#pragma once
// catalogue/ -- the devices the programmer knows.
// Duty: the catalogue and ROM type list (constant data), the selection menus, device set-up,
// the status panel and the voltage and bus-size dialogs. How: a record's set-up code is
// decoded into AppState's device fields; menus walk the tables. May touch: link/, screen/,
// core/, platform/.
#include <cstdint>
namespace kt7 {
// One catalogue record: the ID the programmer reports, the part, its algorithm line and set-up
// code.
struct DeviceRecord {
  std::uint16_t makerId;
  std::uint16_t deviceId;
  char partName[12];
  char algorithmLine[46];
  char parameterCode[22];
};
// One line of the ROM type menu and the run of records it owns (entry 0 owns none).
struct RomTypeEntry {
  const char* text;  // exactly 47 characters, padded with spaces
  int firstRecord;   // -1 for entry 0
  int count;         // 0 for entry 0
  bool direct;       // chosen: set up its single record at once
};
inline constexpr int kCatalogueSize = 340;  // records 0..338 and the end record 339
inline constexpr int kEndRecord = 339;
inline constexpr int kRomTypeCount = 70;
// Record by index 0..339; any other index gives the end record.
const DeviceRecord& catalogueRecord(int index);
// True for the record that ends every scan (makerId 0xFFFF).
bool isEndRecord(const DeviceRecord& record);
// ROM type list line 0..69; any other number gives entry 0.
const RomTypeEntry& romTypeEntry(int entry);
// The copy of record 40 kept outside the catalogue, set up at start-up.
const DeviceRecord& defaultDevice();
// The ROM type entry 1..69 whose group holds a record; -1 for records 322..339 and bad indices.
int romTypeOfRecord(int index);
}  // namespace kt7
