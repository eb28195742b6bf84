// Any text as a user device file (--devices=FILE). Every input is either a set of records or a
// refusal whose every line names the file and a line: an accepted record has a name of its own
// that T=NAME can reach, ID codes the programmer's reply can be normalised to, and differs
// from the built-in record it copies only where an entry may change it.
#include <strings.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>

#include "catalogue/chip_id.h"
#include "catalogue/device_catalogue.h"
#include "catalogue/user_devices.h"

namespace {

void check(bool ok, const char* what) {
  if (ok) return;
  std::fprintf(stderr, "user devices: %s\n", what);
  std::abort();
}

// Positions of the set-up code an entry may change: the size digit, Vpp, Vcc, the verify
// letters, the erase flag. Columns of the algorithm line: the label, Vpp, Vcc.
bool codeMayDiffer(std::size_t i) {
  return i == 1 || i == 2 || i == 3 || (i >= 16 && i <= 19);
}
bool lineMayDiffer(std::size_t i) {
  return i < 12 || (i >= 14 && i <= 18) || (i >= 21 && i <= 25);
}

void checkRecord(const kt7::UserDeviceTable& table, const kt7::UserDevice& d) {
  const kt7::DeviceRecord& r = d.record;
  const std::size_t nameLength = strnlen(r.partName, sizeof r.partName);
  check(nameLength >= 1 && nameLength < sizeof r.partName, "a name of no length or too long");
  check(r.partName[0] != '0', "a name that ends the name scan");
  for (std::size_t i = 0; i < nameLength; ++i)
    check(
        r.partName[i] != ',' && r.partName[i] != '=' && r.partName[i] > ' ' && r.partName[i] < 0x7F,
        "a name T=NAME cannot carry");
  for (int i = 0; i < kt7::kEndRecord; ++i)
    check(strcasecmp(kt7::catalogueRecord(i).partName, r.partName) != 0, "a built-in part's name");
  check(kt7::findUserDevice(&table, r.partName) == &d, "a name another entry has");
  check(kt7::userDeviceOfCode(&table, r.parameterCode) == &d, "a code that names another");
  check(d.copiedFrom >= 0 && d.copiedFrom < kt7::kEndRecord, "a copy of no built-in record");
  check(d.line >= 1 && d.file == "fuzz.toml", "a record of no line");

  char id[8];
  std::snprintf(id, sizeof id, "%02X%04X", r.makerId, static_cast<unsigned>(r.deviceId));
  check(r.makerId <= 0xFF, "a maker code beyond two digits");
  check(kt7::normaliseId(id) == id, "an ID the programmer's reply is never normalised to");

  const kt7::DeviceRecord& copied = kt7::catalogueRecord(d.copiedFrom);
  check(std::strlen(r.parameterCode) == std::strlen(copied.parameterCode), "a code resized");
  for (std::size_t i = 0; copied.parameterCode[i] != 0; ++i)
    check(codeMayDiffer(i) || r.parameterCode[i] == copied.parameterCode[i],
          "a code changed where no entry may change it");
  check(std::strlen(r.algorithmLine) == std::strlen(copied.algorithmLine), "a line resized");
  for (std::size_t i = 0; copied.algorithmLine[i] != 0; ++i)
    check(lineMayDiffer(i) || r.algorithmLine[i] == copied.algorithmLine[i],
          "an algorithm line changed where no entry may change it");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::string_view text(reinterpret_cast<const char*>(data), size);
  kt7::UserDeviceTable table;
  std::string error;
  if (!kt7::parseUserDevices(text, "fuzz.toml", table, error)) {
    check(table.devices.empty(), "a refusal that kept records");
    check(!error.empty(), "a refusal without a reason");
    // Each line: "fuzz.toml:LINE: ..." with the line's number.
    for (std::size_t from = 0; from <= error.size();) {
      std::size_t end = error.find('\n', from);
      if (end == std::string::npos) end = error.size();
      std::string_view line(error.data() + from, end - from);
      check(
          line.starts_with("fuzz.toml:") && line.size() > 10 && line[10] >= '0' && line[10] <= '9',
          "a reason that names no file and line");
      from = end + 1;
    }
    return 0;
  }
  for (const kt7::UserDevice& d : table.devices) checkRecord(table, d);
  return 0;
}
