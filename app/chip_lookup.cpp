#include "app/chip_lookup.h"

#include <strings.h>

#include "catalogue/device_catalogue.h"
#include "catalogue/parameter_code.h"

namespace kt7 {

sim::ChipLookup catalogueChipLookup() {
  return [](const std::string& name) -> std::optional<sim::PartInfo> {
    for (int i = 0; i < kEndRecord; ++i) {
      const DeviceRecord& r = catalogueRecord(i);
      if (strcasecmp(r.partName, name.c_str()) != 0) continue;
      return sim::PartInfo{r.makerId, r.deviceId,
                           static_cast<std::uint32_t>(deviceSizeOf(r.parameterCode)),
                           isWordCode(r.parameterCode)};
    }
    return std::nullopt;
  };
}

}  // namespace kt7
