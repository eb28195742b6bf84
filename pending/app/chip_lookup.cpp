#include "app/chip_lookup.h"

#include <strings.h>

#include "catalogue/device_catalogue.h"
#include "link/command_link.h"

namespace kt7 {

sim::ChipLookup catalogueChipLookup() {
  return [](const std::string& name) -> std::optional<sim::ChipSpec> {
    for (int i = 0; i < kEndRecord; ++i) {
      const DeviceRecord& r = catalogueRecord(i);
      if (strcasecmp(r.partName, name.c_str()) != 0) continue;
      std::uint32_t exponent = parseDigits(r.parameterCode + 1, 1, 16);
      return sim::ChipSpec{r.makerId, r.deviceId, (1u << exponent) * 1024u,
                           r.parameterCode[13] == 'w'};
    }
    return std::nullopt;
  };
}

}  // namespace kt7
