#pragma once
// The catalogue as text, for "kt7 --list-devices".
#include <iosfwd>

namespace kt7 {

// One tab-separated line per record 0 to 338, no header: index, part name, size in bytes
// (hexadecimal), width (8 or 16), erasable (yes/no), maker ID and device ID (four hexadecimal
// digits each), ROM type entry (1 to 69, or "-" for the records outside the list).
void printDeviceList(std::ostream& out);

}  // namespace kt7
