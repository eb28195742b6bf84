#include "catalogue/device_list.h"

#include <fnmatch.h>

#include <cstdio>
#include <functional>
#include <ostream>

#include "catalogue/chip_id.h"

#include "catalogue/device_catalogue.h"
#include "catalogue/parameter_code.h"
#include "catalogue/user_devices.h"

namespace kt7 {

namespace {

using Keep = std::function<bool(const DeviceRecord&)>;

// The columns every record has, from the part name on.
void printColumns(std::ostream& out, const DeviceRecord& r) {
  const char* code = r.parameterCode;
  char line[128];
  std::snprintf(line, sizeof line, "%s\t%X\t%d\t%s\t%04X\t%04X\t", r.partName,
                static_cast<unsigned>(deviceSizeOf(code)), isWordCode(code) ? 16 : 8,
                isErasableCode(code) ? "yes" : "no", r.makerId, r.deviceId);
  out << line;
}

int printRecords(std::ostream& out, const UserDeviceTable* user, const Keep& keep) {
  int printed = 0;
  for (int i = 0; i < kEndRecord; ++i) {
    const DeviceRecord& r = catalogueRecord(i);
    if (!keep(r)) continue;
    ++printed;
    out << i << '\t';
    printColumns(out, r);
    int entry = romTypeOfRecord(i);
    if (entry > 0)
      out << entry << '\n';
    else
      out << "-\n";
  }
  if (user == nullptr) return printed;
  // After the built-in ones, as the scans reach them: no index, no ROM type; where they come
  // from, what they copy and which of the set-up code's fields they change.
  for (const UserDevice& d : user->devices) {
    if (!keep(d.record)) continue;
    ++printed;
    out << "user\t";
    printColumns(out, d.record);
    out << "-\t" << userDeviceOrigin(d) << "\tcopies " << d.copiedFrom;
    if (!d.codeChanges.empty()) {
      out << "\tchanges ";
      for (std::size_t k = 0; k < d.codeChanges.size(); ++k)
        out << (k ? "," : "") << d.codeChanges[k];
    }
    out << '\n';
  }
  return printed;
}

}  // namespace

void printDeviceList(std::ostream& out, const UserDeviceTable* user) {
  printRecords(out, user, [](const DeviceRecord&) { return true; });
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

int printDevicesNamed(std::ostream& out, const std::string& pattern, const UserDeviceTable* user) {
  return printRecords(out, user,
                      [&](const DeviceRecord& r) { return partNameMatches(r, pattern); });
}

int printDevicesWithId(std::ostream& out, const std::string& id, const UserDeviceTable* user) {
  return printRecords(out, user, [&](const DeviceRecord& r) { return carriesId(r, id); });
}

}  // namespace kt7
