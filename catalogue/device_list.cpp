#include "catalogue/device_list.h"

#include <cstdio>
#include <ostream>

#include "catalogue/device_catalogue.h"
#include "catalogue/parameter_code.h"

namespace kt7 {

void printDeviceList(std::ostream& out) {
  for (int i = 0; i < kEndRecord; ++i) {
    const DeviceRecord& r = catalogueRecord(i);
    const char* code = r.parameterCode;
    char line[128];
    std::snprintf(line, sizeof line, "%d\t%s\t%X\t%d\t%s\t%04X\t%04X\t", i, r.partName,
                  static_cast<unsigned>(deviceSizeOf(code)), isWordCode(code) ? 16 : 8,
                  isErasableCode(code) ? "yes" : "no", r.makerId, r.deviceId);
    out << line;
    int entry = romTypeOfRecord(i);
    if (entry > 0)
      out << entry << '\n';
    else
      out << "-\n";
  }
}

}  // namespace kt7
