#include "production/device_list_json.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <nlohmann/json.hpp>
#include <ostream>
#include <string>

#include "catalogue/device_catalogue.h"
#include "catalogue/parameter_code.h"
#include "catalogue/user_devices.h"
#include "catalogue/voltage_letters.h"

namespace kt7 {
namespace {

using nlohmann::ordered_json;

std::string hex(unsigned value, int digits) {
  char text[16];
  std::snprintf(text, sizeof text, "%0*X", digits, value);
  return text;
}

// `count` characters of the algorithm line from `from`, without the blanks around them: the
// fields the status panel shows, taken at the same fixed columns.
std::string field(const char* line, std::size_t from, std::size_t count) {
  const std::size_t length = std::strlen(line);
  if (from >= length) return "";
  const std::string text(line + from, std::min(count, length - from));
  const std::size_t first = text.find_first_not_of(' ');
  if (first == std::string::npos) return "";
  return text.substr(first, text.find_last_not_of(' ') - first + 1);
}

// What the program reads from a set-up code; the other positions go to the programmer as
// they are.
ordered_json setupMeaning(const char* code) {
  const std::uint16_t type = typeCodeOf(code);
  ordered_json volts = ordered_json::array();
  for (int i = kVerifyPosition; i < kVerifyPosition + 3; ++i) {
    const float v = voltageOfLetter(code[i]);
    volts.push_back(v > 0 ? ordered_json(v) : ordered_json(nullptr));
  }
  ordered_json j;
  j["type_code"] = hex(type, 2);
  j["flash"] = (type & 0xF0) >= 0xA0;
  j["word_flash_protect"] = type >= 0xE8 && type <= 0xEA;
  const char size = code[kSizeDigitPosition];
  j["size_exponent"] = size <= '9' ? size - '0' : size - 'A' + 10;
  j["sector_count"] = sectorCountOf(code);
  j["bus"] = isWordCode(code) ? "word" : "byte";
  j["verify_volts"] = volts;
  j["erase_flag"] = code[kFlagPosition] == '@';
  j["upload"] = needsUpload(code);
  return j;
}

// `index` is the built-in record's, or -1 for a user record (`user` then says where it is from).
ordered_json recordJson(int index, const DeviceRecord& r, const UserDevice* user = nullptr) {
  const char* code = r.parameterCode;
  const char* line = r.algorithmLine;
  ordered_json j;
  j["index"] = user ? ordered_json(nullptr) : ordered_json(index);
  j["part"] = r.partName;
  j["origin"] = user ? userDeviceOrigin(*user) : std::string("builtin");
  if (user) {
    j["copies"] = user->copiedFrom;
    j["changes"] = user->codeChanges;
  }
  j["size"] = deviceSizeOf(code);
  j["size_hex"] = hex(static_cast<unsigned>(deviceSizeOf(code)), 1);
  j["width"] = isWordCode(code) ? 16 : 8;
  j["erasable"] = isErasableCode(code);
  j["maker_id"] = hex(r.makerId, 4);
  j["device_id"] = hex(r.deviceId, 4);
  const int entry = user ? 0 : romTypeOfRecord(index);
  j["rom_type"] = entry > 0 ? ordered_json(entry) : ordered_json(nullptr);
  j["algorithm"] = {{"name", field(line, 0, 12)},
                    {"vpp", field(line, 14, 5)},
                    {"vcc", field(line, 21, 5)},
                    {"pulse", field(line, 27, 5)},
                    {"add_pulse", field(line, 33, 6)}};
  j["setup_code"] = code;
  j["setup"] = setupMeaning(code);
  return j;
}

}  // namespace

int printDeviceListJson(std::ostream& out, const UserDeviceTable* user,
                        const std::function<bool(const DeviceRecord&)>& keep) {
  ordered_json records = ordered_json::array();
  for (int i = 0; i < kEndRecord; ++i) {
    const DeviceRecord& r = catalogueRecord(i);
    if (keep(r)) records.push_back(recordJson(i, r));
  }
  if (user != nullptr)
    for (const UserDevice& d : user->devices)
      if (keep(d.record)) records.push_back(recordJson(-1, d.record, &d));
  ordered_json j;
  j["catalogue"] = "kt7";
  j["version"] = KT7_VERSION;
  j["count"] = records.size();
  j["records"] = records;
  out << j.dump(2) << '\n';
  return static_cast<int>(records.size());
}

}  // namespace kt7
