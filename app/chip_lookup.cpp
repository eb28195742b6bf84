#include "app/chip_lookup.h"

#include <strings.h>

#include "catalogue/device_catalogue.h"
#include "catalogue/parameter_code.h"
#include "catalogue/user_devices.h"

namespace kt7 {
namespace {

sim::PartInfo partOf(const DeviceRecord& r) {
  return sim::PartInfo{r.makerId, r.deviceId,
                       static_cast<std::uint32_t>(deviceSizeOf(r.parameterCode)),
                       isWordCode(r.parameterCode)};
}

}  // namespace

sim::ChipLookup catalogueChipLookup(std::shared_ptr<const UserDeviceTable> user) {
  return [user](const std::string& name) -> std::optional<sim::PartInfo> {
    for (int i = 0; i < kEndRecord; ++i) {
      const DeviceRecord& r = catalogueRecord(i);
      if (strcasecmp(r.partName, name.c_str()) == 0) return partOf(r);
    }
    if (const UserDevice* d = findUserDevice(user.get(), name.c_str())) return partOf(d->record);
    return std::nullopt;
  };
}

}  // namespace kt7
