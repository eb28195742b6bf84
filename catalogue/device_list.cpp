#include "catalogue/device_list.h"

#include <fnmatch.h>

#include <cstdio>
#include <functional>
#include <ostream>

#include "catalogue/chip_id.h"

#include "catalogue/device_catalogue.h"
#include "catalogue/parameter_code.h"

namespace kt7 {

namespace {

int printRecords(std::ostream& out, const std::function<bool(const DeviceRecord&)>& keep) {
  int printed = 0;
  for (int i = 0; i < kEndRecord; ++i) {
    const DeviceRecord& r = catalogueRecord(i);
    if (!keep(r)) continue;
    ++printed;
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
  return printed;
}

}  // namespace

void printDeviceList(std::ostream& out) {
  printRecords(out, [](const DeviceRecord&) { return true; });
}

bool partNameMatches(const DeviceRecord& record, const std::string& pattern) {
  return fnmatch(pattern.c_str(), record.partName, FNM_CASEFOLD) == 0;
}

bool carriesId(const DeviceRecord& record, const std::string& id) {
  char carried[8];
  std::snprintf(carried, sizeof carried, "%02X%04X", record.makerId & 0xFF,
                static_cast<unsigned>(record.deviceId));
  return normaliseId(id) == carried;
}

int printDevicesNamed(std::ostream& out, const std::string& pattern) {
  return printRecords(out, [&](const DeviceRecord& r) { return partNameMatches(r, pattern); });
}

int printDevicesWithId(std::ostream& out, const std::string& id) {
  return printRecords(out, [&](const DeviceRecord& r) { return carriesId(r, id); });
}

}  // namespace kt7
