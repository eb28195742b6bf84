#pragma once
// Device records of the operator's own (--devices=FILE): each copies a built-in record and
// changes only what its entry says. They are a table beside the catalogue, never in it: the
// built-in records keep their indices, the ROM type menu never shows these, and the scans by
// name and by ID reach them only when the built-in records give nothing.
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "catalogue/device_catalogue.h"

namespace kt7 {

// One record of the user file.
struct UserDevice {
  DeviceRecord record;                   // what is listed, set up and applied
  int copiedFrom = -1;                   // the built-in record it copies
  std::string file;                      // the file, as it was named
  int line = 0;                          // the line of its entry
  std::vector<std::string> codeChanges;  // the set-up code's fields it changes ("size", "vpp", ...)
};

struct UserDeviceTable {
  std::vector<UserDevice> devices;  // in the order of the file
};

// The largest user file read: a file of devices is a few dozen entries, and anything much
// larger was named by mistake.
inline constexpr std::size_t kUserDeviceFileLimit = 256 * 1024;

// The entries of a user file's text, checked: true with `table` filled; false with `error`
// ("FILE:LINE: entry "NAME": reason") and `table` left empty. `file` names the text in both.
bool parseUserDevices(std::string_view text, const std::string& file, UserDeviceTable& table,
                      std::string& error);
// The same for a file on disk; a file that cannot be read, is not a regular file or is larger
// than kUserDeviceFileLimit is refused with the reason.
bool readUserDevices(const std::string& path, UserDeviceTable& table, std::string& error);

// Where a user record comes from, for the listing and the report: "user:FILE:LINE".
std::string userDeviceOrigin(const UserDevice& device);
// The user record of that part name (any case), or nullptr (also for no table).
const UserDevice* findUserDevice(const UserDeviceTable* table, const char* name);
// The first user record that carries these ID codes, or nullptr.
const UserDevice* findUserDeviceById(const UserDeviceTable* table, std::uint16_t maker,
                                     std::uint16_t device);
// The user record whose set-up code is this very text (the selection keeps its address), or
// nullptr.
const UserDevice* userDeviceOfCode(const UserDeviceTable* table, const char* code);

}  // namespace kt7
