// The user device file's entries: TOML read with toml++, each entry checked against the
// built-in records before it becomes a record.
#include <strings.h>

#include <toml++/toml.h>
#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <set>

#include "catalogue/chip_id.h"
#include "catalogue/device_catalogue.h"
#include "catalogue/parameter_code.h"
#include "catalogue/user_devices.h"
#include "catalogue/voltage_letters.h"

namespace kt7 {
namespace {

constexpr std::string_view kKeys[] = {"name",     "copy",      "copy_label", "copy_index",
                                      "maker_id", "device_id", "label",      "size",
                                      "vpp",      "vcc",       "verify",     "erasable"};

// The algorithm line's columns for the label and the voltages.
constexpr int kLabelWidth = 12;
constexpr int kVppColumn = 14;
constexpr int kVccColumn = 21;
constexpr int kVoltsWidth = 5;

std::string voltsText(double volts) {
  char text[32];
  std::snprintf(text, sizeof text, "%g", volts);
  return text;
}

std::string hex(unsigned value, int digits) {
  char text[16];
  std::snprintf(text, sizeof text, "0x%0*X", digits, value);
  return text;
}

std::string trimmed(const char* text, int count) {
  std::string s(text, strnlen(text, count));
  while (!s.empty() && s.back() == ' ') s.pop_back();
  return s;
}

// A built-in record for which `keep` holds.
template <typename Keep>
bool anyBuiltIn(Keep keep) {
  for (int i = 0; i < kEndRecord; ++i)
    if (keep(catalogueRecord(i))) return true;
  return false;
}

std::string idText(std::uint16_t maker, std::uint16_t device) {
  char text[8];
  std::snprintf(text, sizeof text, "%02X%04X", maker & 0xFF, static_cast<unsigned>(device));
  return text;
}

// The letter of the voltage table for exactly these volts, or 0.
char letterOfVolts(double volts) {
  for (const VoltageLetter& v : kVoltageLetterTable)
    if (std::fabs(v.volts - volts) < 0.001) return v.letter;
  return 0;
}

// Volts as the algorithm lines write them: one decimal, two where needed, in five columns.
void writeVolts(char* line, int column, double volts) {
  char text[16];
  double tenths = volts * 10;
  std::snprintf(text, sizeof text,
                std::fabs(tenths - std::round(tenths)) < 0.001 ? "%-5.1f" : "%-5.2f", volts);
  std::memcpy(line + column, text, kVoltsWidth);
}

class EntryReader {
 public:
  EntryReader(const toml::table& entry, int number, const std::string& file,
              std::vector<std::string>& errors)
      : entry_(entry), number_(number), file_(file), errors_(errors) {}

  // The record of the entry, or nothing after its errors were added.
  std::optional<UserDevice> read() {
    readName();
    for (auto&& [key, value] : entry_)
      if (std::find(std::begin(kKeys), std::end(kKeys), key.str()) == std::end(kKeys))
        fail(lineOf(value), "unknown key \"" + std::string(key.str()) +
                                "\" (known: name, copy, copy_label, copy_index, maker_id, "
                                "device_id, label, size, vpp, vcc, verify, erasable)");
    int copied = readCopy();
    if (failed_ || copied < 0) return std::nullopt;
    UserDevice d;
    d.copiedFrom = copied;
    d.file = file_;
    d.line = entryLine();
    d.record = catalogueRecord(copied);
    std::memset(d.record.partName, 0, sizeof d.record.partName);
    std::memcpy(d.record.partName, name_.data(), name_.size());
    readIds(d);
    readLabel(d);
    readSize(d);
    readVoltage(d, "vpp", kVppLetterPosition, kVppColumn);
    readVoltage(d, "vcc", kVccLetterPosition, kVccColumn);
    readVerify(d);
    readErasable(d);
    if (failed_) return std::nullopt;
    return d;
  }

  const std::string& name() const { return name_; }

 private:
  int entryLine() const { return static_cast<int>(entry_.source().begin.line); }

  int lineOf(const toml::node& node) const {
    int line = static_cast<int>(node.source().begin.line);
    return line > 0 ? line : entryLine();
  }

  void fail(int line, const std::string& reason) {
    failed_ = true;
    std::string who =
        name_.empty() ? "entry " + std::to_string(number_) : "entry \"" + name_ + "\"";
    errors_.push_back(file_ + ":" + std::to_string(line) + ": " + who + ": " + reason);
  }

  const toml::node* node(std::string_view key) const { return entry_.get(key); }

  std::optional<std::string> text(std::string_view key) {
    const toml::node* n = node(key);
    if (n == nullptr) return std::nullopt;
    if (!n->is_string()) {
      fail(lineOf(*n), std::string(key) + " must be a string in quotes");
      return std::nullopt;
    }
    return n->as_string()->get();
  }

  std::optional<std::int64_t> integer(std::string_view key) {
    const toml::node* n = node(key);
    if (n == nullptr) return std::nullopt;
    if (!n->is_integer()) {
      fail(lineOf(*n), std::string(key) + " must be a whole number (0x.. for hexadecimal)");
      return std::nullopt;
    }
    return n->as_integer()->get();
  }

  std::optional<double> volts(const toml::node& n, std::string_view what) {
    if (n.is_integer()) return static_cast<double>(n.as_integer()->get());
    if (n.is_floating_point()) return n.as_floating_point()->get();
    fail(lineOf(n), std::string(what) + " must be a number of volts");
    return std::nullopt;
  }

  void readName() {
    const toml::node* n = node("name");
    if (n == nullptr) {
      fail(entryLine(), "no name: every entry names its part (name = \"...\")");
      return;
    }
    std::optional<std::string> value = text("name");
    if (!value) return;
    const int line = lineOf(*n);
    const std::string& v = *value;
    bool plain = !v.empty() && v.size() < sizeof(DeviceRecord::partName);
    for (char c : v)
      plain = plain && (std::isalnum(static_cast<unsigned char>(c)) || std::strchr("-_./+()", c));
    if (!plain) {
      fail(line, "the name \"" + v +
                     "\" must be 1 to 11 letters, digits or - _ . / + ( ), as T=NAME takes it");
      return;
    }
    name_ = v;
    if (v[0] == '0') {
      fail(line, "a part name may not begin with \"0\" (it ends the catalogue's name scan)");
      return;
    }
    if (anyBuiltIn([&](const DeviceRecord& r) { return strcasecmp(r.partName, v.c_str()) == 0; }))
      fail(line, "\"" + v + "\" is a built-in part: T=" + v +
                     " would always select the built-in record; give the copy a name of its own");
  }

  // The index of the record copied, or -1.
  int readCopy() {
    const toml::node* n = node("copy");
    if (n == nullptr) {
      fail(entryLine(), "no copy: every entry copies a built-in record (copy = \"PART\")");
      return -1;
    }
    std::optional<std::string> part = text("copy");
    if (!part) return -1;
    std::vector<int> records;
    for (int i = 0; i < kEndRecord; ++i)
      if (strcasecmp(catalogueRecord(i).partName, part->c_str()) == 0) records.push_back(i);
    if (records.empty()) {
      fail(lineOf(*n), "copy = \"" + *part + "\" is no built-in part (kt7 --list-devices)");
      return -1;
    }
    std::string list;
    for (int i : records)
      list += (list.empty() ? "" : ", ") + std::to_string(i) + " (" +
              trimmed(catalogueRecord(i).algorithmLine, kLabelWidth) + ")";
    if (std::optional<std::int64_t> index = integer("copy_index")) {
      for (int i : records)
        if (i == *index) return i;
      fail(lineOf(*node("copy_index")), "copy_index = " + std::to_string(*index) +
                                            " is not a record of " + *part + " (" + list + ")");
      return -1;
    }
    if (std::optional<std::string> label = text("copy_label")) {
      std::vector<int> labelled;
      for (int i : records)
        if (strcasecmp(trimmed(catalogueRecord(i).algorithmLine, kLabelWidth).c_str(),
                       label->c_str()) == 0)
          labelled.push_back(i);
      if (labelled.size() == 1) return labelled[0];
      fail(lineOf(*node("copy_label")),
           "copy_label = \"" + *label + "\" " +
               (labelled.empty() ? "is no label of " : "names more than one record of ") + *part +
               " (" + list + "); say which with copy_index");
      return -1;
    }
    if (records.size() > 1) {
      fail(lineOf(*n), *part + " has " + std::to_string(records.size()) + " records: " + list +
                           "; say which with copy_label or copy_index");
      return -1;
    }
    if (failed_) return -1;
    return records[0];
  }

  void readIds(UserDevice& d) {
    std::optional<std::int64_t> maker = integer("maker_id");
    std::optional<std::int64_t> device = integer("device_id");
    if (failed_) return;
    if (maker && (*maker < 0 || *maker > 0xFF)) {
      fail(lineOf(*node("maker_id")), "maker_id must be 0x00 to 0xFF (the ID reply's two digits)");
      return;
    }
    if (device && (*device < 0 || *device > 0xFFFF)) {
      fail(lineOf(*node("device_id")), "device_id must be 0x0000 to 0xFFFF");
      return;
    }
    if (!maker && !device) return;
    const int line = lineOf(device ? *node("device_id") : *node("maker_id"));
    const DeviceRecord& copied = catalogueRecord(d.copiedFrom);
    std::uint16_t m = maker ? static_cast<std::uint16_t>(*maker) : copied.makerId & 0xFF;
    std::uint16_t v = device ? static_cast<std::uint16_t>(*device) : copied.deviceId;
    const std::string id = idText(m, v);
    const std::string normal = normaliseId(id);
    if (normal != id) {
      fail(line, "ID " + id + " can never be read: the programmer's reply is matched as " + normal +
                     " (only maker 0x04 with device 0x01xx and maker 0x89 with 0x11xx "
                     "or 0x22xx keep a 16-bit device code)");
      return;
    }
    d.record.makerId = m;
    d.record.deviceId = v;
    if (m == (copied.makerId & 0xFF) && v == copied.deviceId) return;
    for (int i = 0; i < kEndRecord; ++i) {
      const DeviceRecord& r = catalogueRecord(i);
      if ((r.makerId & 0xFF) == m && r.deviceId == v)
        return fail(line, "ID " + id + " is the built-in " + r.partName + "'s (record " +
                              std::to_string(i) + "): T would always select that one");
    }
  }

  void readLabel(UserDevice& d) {
    std::optional<std::string> label = text("label");
    if (!label) return;
    bool plain = !label->empty() && label->size() <= kLabelWidth;
    for (char c : *label) plain = plain && c >= 0x20 && c < 0x7F && c != ':';
    if (!plain) {
      fail(lineOf(*node("label")), "label must be 1 to 12 printable characters without \":\"");
      return;
    }
    std::memset(d.record.algorithmLine, ' ', kLabelWidth);
    std::memcpy(d.record.algorithmLine, label->data(), label->size());
  }

  // A value at a position of the set-up code that the built-in records of the same type code use
  // there.
  bool usedWithType(const DeviceRecord& r, int position, char value) const {
    return anyBuiltIn([&](const DeviceRecord& b) {
      return b.parameterCode[kTypeCodePosition] == r.parameterCode[kTypeCodePosition] &&
             b.parameterCode[kSizeDigitPosition] == r.parameterCode[kSizeDigitPosition] &&
             b.parameterCode[position] == value;
    });
  }

  void readSize(UserDevice& d) {
    std::optional<std::int64_t> size = integer("size");
    if (!size) return;
    char* code = d.record.parameterCode;
    const int line = lineOf(*node("size"));
    int digit = -1;
    for (int k = 0; k < 16; ++k)
      if (*size == (std::int64_t{1024} << k)) digit = k;
    if (digit < 0) {
      fail(line, "size must be a power of two from 1 KiB (1024) to 32 MiB, in bytes");
      return;
    }
    const char sizeDigit = "0123456789ABCDEF"[digit];
    if (sizeDigit == code[kSizeDigitPosition]) return;
    // The size digit is the type code's low digit: the family (high digit) and the width stay,
    // and some built-in record of that family and width must have the new size.
    std::string sizes;
    bool known = false;
    for (int i = 0; i < kEndRecord; ++i) {
      const char* b = catalogueRecord(i).parameterCode;
      if (b[kTypeCodePosition] != code[kTypeCodePosition] ||
          b[kWidthPosition] != code[kWidthPosition])
        continue;
      // A code that uploads a device-side program picks it by the type code: the new type code
      // must have one too.
      if (b[kSizeDigitPosition] == sizeDigit && needsUpload(b) == needsUpload(code)) known = true;
      std::string kib = std::to_string(deviceSizeOf(b) / 1024);
      if ((sizes + " ").find(" " + kib + " ") == std::string::npos) sizes += " " + kib;
    }
    if (!known) {
      fail(line, "size " + std::to_string(*size) + ": no built-in record of type code " +
                     std::string(1, code[kTypeCodePosition]) + "x (" +
                     (isWordCode(code) ? "word" : "byte") +
                     "-wide) has it; their sizes in KiB:" + sizes);
      return;
    }
    code[kSizeDigitPosition] = sizeDigit;
    d.codeChanges.push_back("size");
  }

  void readVoltage(UserDevice& d, std::string_view key, int position, int column) {
    const toml::node* n = node(key);
    if (n == nullptr) return;
    std::optional<double> v = volts(*n, key);
    if (!v) return;
    const DeviceRecord& copied = catalogueRecord(d.copiedFrom);
    // The column shown follows the letter only where the copied record's two agree: a flash
    // without a programming voltage ("----") or a low-voltage part shows what its letter does
    // not say, and such a part is not one to give another voltage.
    const std::string shown(copied.algorithmLine + column, kVoltsWidth);
    char* after = nullptr;
    const double was = std::strtod(shown.c_str(), &after);
    if (after == shown.c_str() || letterOfVolts(was) != copied.parameterCode[position]) {
      fail(lineOf(*n), std::string(key) + ": " + copied.partName + " shows \"" +
                           trimmed(shown.c_str(), kVoltsWidth) +
                           "\" there, which its set-up code does not say; its " + std::string(key) +
                           " is not changed");
      return;
    }
    // A voltage that records of the same type code are programmed with.
    const char letter = letterOfVolts(*v);
    if (letter == 0 || !usedWithType(copied, position, letter)) {
      std::string used;
      for (const VoltageLetter& l : kVoltageLetterTable)
        if (usedWithType(copied, position, l.letter)) used += " " + voltsText(l.volts);
      fail(lineOf(*n), std::string(key) + " = " + voltsText(*v) +
                           " V: the built-in records of type code " +
                           hex(typeCodeOf(copied.parameterCode), 2) + " use" + used);
      return;
    }
    if (d.record.parameterCode[position] == letter) return;
    d.record.parameterCode[position] = letter;
    writeVolts(d.record.algorithmLine, column, *v);
    d.codeChanges.emplace_back(key);
  }

  void readVerify(UserDevice& d) {
    const toml::node* n = node("verify");
    if (n == nullptr) return;
    const toml::array* list = n->as_array();
    if (list == nullptr || list->empty() || list->size() > 3) {
      fail(lineOf(*n),
           "verify must be a list of 1 to 3 voltages: [5.0], [4.5, 5.5] (either) or "
           "[4.75, 5.0, 5.25] (from the first to the last)");
      return;
    }
    char letters[4] = "000";
    for (std::size_t i = 0; i < list->size(); ++i) {
      std::optional<double> v = volts(*list->get(i), "verify");
      if (!v) return;
      letters[i] = letterOfVolts(*v);
      if (letters[i] == 0) {
        fail(lineOf(*n), "verify: " + voltsText(*v) +
                             " V is no verify voltage (4.5 4.75 5 5.25 5.5 6 6.25 6.5 12 12.5 "
                             "12.75 13 21 25)");
        return;
      }
    }
    if (!anyBuiltIn([&](const DeviceRecord& r) {
          return std::memcmp(r.parameterCode + kVerifyPosition, letters, 3) == 0;
        })) {
      fail(lineOf(*n), "verify: no built-in record verifies at these voltages");
      return;
    }
    if (std::memcmp(d.record.parameterCode + kVerifyPosition, letters, 3) == 0) return;
    std::memcpy(d.record.parameterCode + kVerifyPosition, letters, 3);
    d.codeChanges.push_back("verify");
  }

  void readErasable(UserDevice& d) {
    const toml::node* n = node("erasable");
    if (n == nullptr) return;
    if (!n->is_boolean()) {
      fail(lineOf(*n), "erasable must be true or false");
      return;
    }
    const bool wanted = n->as_boolean()->get();
    char* code = d.record.parameterCode;
    if (isErasableCode(code) == wanted) return;
    // Only the flag "@" says it below type code 0xA0; above, the type code alone decides.
    const char flag = wanted ? '@' : '0';
    if ((typeCodeOf(code) & 0xF0) >= 0xA0 || !usedWithType(d.record, kFlagPosition, flag)) {
      fail(lineOf(*n), std::string("erasable = ") + (wanted ? "true" : "false") +
                           ": no built-in record of type code " + hex(typeCodeOf(code), 2) +
                           " is " + (wanted ? "erasable" : "left unerased"));
      return;
    }
    code[kFlagPosition] = flag;
    d.codeChanges.push_back("erasable");
  }

  const toml::table& entry_;
  int number_;
  const std::string& file_;
  std::vector<std::string>& errors_;
  std::string name_;
  bool failed_ = false;
};

// Two user records that one auto-selection cannot tell apart: the second is never found by its
// ID. IDs a built-in record carries are never looked for among user records at all.
void refuseDuplicates(const std::vector<UserDevice>& devices, std::vector<std::string>& errors) {
  for (std::size_t i = 0; i < devices.size(); ++i) {
    const DeviceRecord& r = devices[i].record;
    for (std::size_t j = 0; j < i; ++j) {
      const UserDevice& earlier = devices[j];
      if (strcasecmp(earlier.record.partName, r.partName) == 0) {
        errors.push_back(devices[i].file + ":" + std::to_string(devices[i].line) + ": entry \"" +
                         r.partName + "\": the name is taken by the entry of line " +
                         std::to_string(earlier.line));
        break;
      }
      const bool builtInId = anyBuiltIn([&](const DeviceRecord& b) {
        return (b.makerId & 0xFF) == r.makerId && b.deviceId == r.deviceId;
      });
      if (!builtInId && r.deviceId != 0 && earlier.record.makerId == r.makerId &&
          earlier.record.deviceId == r.deviceId) {
        errors.push_back(devices[i].file + ":" + std::to_string(devices[i].line) + ": entry \"" +
                         r.partName + "\": ID " + idText(r.makerId, r.deviceId) +
                         " is that of entry \"" + earlier.record.partName + "\" (line " +
                         std::to_string(earlier.line) + "): T would always select that one");
        break;
      }
    }
  }
}

// The reasons quote the file, which may hold anything: a control character is shown as \xNN,
// so that each reason stays one line of plain text.
std::string printable(const std::string& text) {
  std::string out;
  for (unsigned char c : text) {
    if (c >= 0x20 && c != 0x7F) {
      out += static_cast<char>(c);
    } else {
      char escaped[8];
      std::snprintf(escaped, sizeof escaped, "\\x%02X", c);
      out += escaped;
    }
  }
  return out;
}

}  // namespace

bool parseUserDevices(std::string_view text, const std::string& file, UserDeviceTable& table,
                      std::string& error) {
  table.devices.clear();
  toml::table document;
  // The reader reports a malformed file by throwing; it goes no further than here.
  try {
    document = toml::parse(text, file);
  } catch (const toml::parse_error& e) {
    error = printable(file + ":" + std::to_string(e.source().begin.line) + ": " +
                      std::string(e.description()));
    return false;
  }
  std::vector<std::string> errors;
  std::vector<UserDevice> devices;
  for (auto&& [key, value] : document) {
    if (key.str() != "device") {
      errors.push_back(file + ":" + std::to_string(value.source().begin.line) +
                       ": unknown table or key \"" + std::string(key.str()) +
                       "\" (each entry is a [[device]])");
      continue;
    }
    const toml::array* entries = value.as_array();
    if (entries == nullptr || !entries->is_array_of_tables()) {
      errors.push_back(file + ":" + std::to_string(value.source().begin.line) +
                       ": \"device\" must be entries written [[device]]");
      continue;
    }
    int number = 0;
    for (const toml::node& entry : *entries) {
      ++number;
      EntryReader reader(*entry.as_table(), number, file, errors);
      if (std::optional<UserDevice> d = reader.read()) devices.push_back(std::move(*d));
    }
  }
  refuseDuplicates(devices, errors);
  if (!errors.empty()) {
    error.clear();
    for (const std::string& e : errors) error += (error.empty() ? "" : "\n") + printable(e);
    return false;
  }
  table.devices = std::move(devices);
  return true;
}

}  // namespace kt7
