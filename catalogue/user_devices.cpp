#include "catalogue/user_devices.h"

#include <strings.h>

namespace kt7 {

std::string userDeviceOrigin(const UserDevice& device) {
  return "user:" + device.file + ":" + std::to_string(device.line);
}

const UserDevice* findUserDevice(const UserDeviceTable* table, const char* name) {
  if (table == nullptr) return nullptr;
  for (const UserDevice& d : table->devices)
    if (strcasecmp(d.record.partName, name) == 0) return &d;
  return nullptr;
}

const UserDevice* findUserDeviceById(const UserDeviceTable* table, std::uint16_t maker,
                                     std::uint16_t device) {
  if (table == nullptr) return nullptr;
  for (const UserDevice& d : table->devices)
    if (d.record.makerId == maker && d.record.deviceId == device) return &d;
  return nullptr;
}

const UserDevice* userDeviceOfCode(const UserDeviceTable* table, const char* code) {
  if (table == nullptr || code == nullptr) return nullptr;
  for (const UserDevice& d : table->devices)
    if (d.record.parameterCode == code) return &d;
  return nullptr;
}

}  // namespace kt7
