#pragma once
// The catalogue as text, for "kt7 --list-devices".
#include <iosfwd>
#include <string>

namespace kt7 {

struct DeviceRecord;
struct UserDeviceTable;

// One tab-separated line per record 0 to 338, no header: index, part name, size in bytes
// (hexadecimal), width (8 or 16), erasable (yes/no), maker ID and device ID (four hexadecimal
// digits each), ROM type entry (1 to 69, or "-" for the records outside the list). Then one
// line per record of `user`: "user" for the index, "-" for the ROM type, then "user:FILE:LINE",
// "copies INDEX" and, when it changes fields of the set-up code, "changes size,vpp,...".
void printDeviceList(std::ostream& out, const UserDeviceTable* user = nullptr);
// The lines of the records whose part name matches `pattern` ("*" and "?" as in file names,
// "[...]" too, any case). The number of lines printed.
int printDevicesNamed(std::ostream& out, const std::string& pattern,
                      const UserDeviceTable* user = nullptr);
// The lines of the records that carry this ID ("MMDDDD", normalised as an ID the programmer
// reads). The number of lines printed.
int printDevicesWithId(std::ostream& out, const std::string& id,
                       const UserDeviceTable* user = nullptr);
// The tests of those two searches, one record at a time.
bool partNameMatches(const DeviceRecord& record, const std::string& pattern);
bool carriesId(const DeviceRecord& record, const std::string& id);

}  // namespace kt7
