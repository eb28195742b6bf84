#pragma once
// --list-devices --json (also with a pattern, and --find-id --json): the catalogue's records as
// one JSON document, with every field of the text form, the set-up code and what the program
// reads from it, and where each record comes from.
#include <functional>
#include <iosfwd>

namespace kt7 {

struct DeviceRecord;
struct UserDeviceTable;

// Writes the records that `keep` keeps, the built-in ones first, then those of `user` (may be
// null) with their origin "user:FILE:LINE"; the number written.
int printDeviceListJson(std::ostream& out, const UserDeviceTable* user,
                        const std::function<bool(const DeviceRecord&)>& keep);

}  // namespace kt7
