#include "production/job_file.h"

// Errors come back as values (the program throws nothing of its own), and the whole parser lives
// in this one file, so no other file's view of the library can differ from it.
#define TOML_EXCEPTIONS 0
#define TOML_HEADER_ONLY 1
#define TOML_ENABLE_FORMATTERS 0
#include <toml++/toml.h>

#include <strings.h>

#include <algorithm>
#include <cctype>
#include <cstring>
#include <fstream>
#include <sstream>

#include "catalogue/device_catalogue.h"
#include "catalogue/parameter_code.h"
#include "production/data_digest.h"
#include "production/serial_number.h"

namespace kt7 {
namespace {

// A job larger than this is not a job: it is refused before it is parsed.
constexpr std::size_t kMaxJobBytes = 64 * 1024;

const std::vector<std::string> kOperatorChoices = {"station", "report", "log", "serial-file",
                                                   "serial-db"};

struct Place {
  int line = 0;
  int column = 0;
};

Place placeOf(const toml::source_region& source) {
  return {static_cast<int>(source.begin.line), static_cast<int>(source.begin.column)};
}

bool fail(JobError& error, const std::string& path, Place at, std::string reason) {
  error = {path, at.line, at.column, std::move(reason)};
  return false;
}

bool isHexText(std::string_view text) {
  return !text.empty() && std::all_of(text.begin(), text.end(), [](char c) {
    return std::isxdigit(static_cast<unsigned char>(c)) != 0;
  });
}

bool parseHex(std::string_view text, std::int32_t& value) {
  if (!isHexText(text) || text.size() > 6) return false;
  value = static_cast<std::int32_t>(std::stol(std::string(text), nullptr, 16));
  return true;
}

std::string upper(std::string text) {
  for (char& c : text) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return text;
}

std::string lower(std::string text) {
  for (char& c : text) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return text;
}

// A path in the job is taken from the job file's folder unless it is absolute.
std::string besideJob(const std::string& jobPath, const std::string& path) {
  if (path.empty() || path[0] == '/') return path;
  std::size_t slash = jobPath.rfind('/');
  if (slash == std::string::npos) return path;
  return jobPath.substr(0, slash + 1) + path;
}

// The catalogue record of a part name, or -1.
int recordOfPart(const std::string& name) {
  for (int i = 0; i < kEndRecord; ++i)
    if (strcasecmp(catalogueRecord(i).partName, name.c_str()) == 0) return i;
  return -1;
}

// The words of a flow: each an operation that changes or checks a chip, with its range.
bool checkFlow(const std::string& path, Place at, const std::string& text, const DeviceRecord& part,
               Job& job, JobError& error) {
  static const char* const kFlowWords[] = {"B", "W", "V", "P", "BWV", "WV"};
  const std::int32_t deviceEnd = deviceSizeOf(part.parameterCode) - 1;
  std::istringstream words(upper(text));
  std::string word;
  while (words >> word) {
    const std::string key = word.substr(0, word.find('='));
    if (std::none_of(std::begin(kFlowWords), std::end(kFlowWords),
                     [&](const char* w) { return key == w; }))
      return fail(error, path, at,
                  "flow: \"" + word +
                      "\" is not a chip operation a station runs (B, W, V, P, "
                      "BWV or WV)");
    if (word.size() > key.size()) {
      std::vector<std::int32_t> range;
      std::string rest = word.substr(key.size() + 1) + ",";
      for (std::size_t from = 0, comma; (comma = rest.find(',', from)) != std::string::npos;
           from = comma + 1) {
        std::int32_t value = 0;
        if (!parseHex(rest.substr(from, comma - from), value))
          return fail(error, path, at,
                      "flow: \"" + word + "\" needs START,END,BUFFERSTART in hexadecimal");
        range.push_back(value);
      }
      if (range.size() != 3)
        return fail(error, path, at,
                    "flow: \"" + word + "\" needs START,END,BUFFERSTART in hexadecimal");
      if (range[0] > range[1])
        return fail(error, path, at,
                    "flow: \"" + word + "\": the start address is above the end address");
      if (range[1] > deviceEnd) {
        char end[16];
        std::snprintf(end, sizeof end, "%06X", static_cast<unsigned>(deviceEnd));
        return fail(
            error, path, at,
            "flow: \"" + word + "\" goes beyond the " + part.partName + ", which ends at " + end);
      }
    }
    job.flow.push_back(word);
  }
  if (job.flow.empty()) return fail(error, path, at, "flow: no operation given");
  return true;
}

bool checkBus(const std::string& path, Place at, const DeviceRecord& part, Job& job,
              JobError& error) {
  const bool word = isWordCode(part.parameterCode);
  const std::string name = part.partName;
  if (job.bus.empty()) {
    if (job.rom != 0) return fail(error, path, at, "rom needs a bus");
    return true;
  }
  if (job.bus != "B" && job.bus != "W" && job.bus != "L")
    return fail(error, path, at, "bus: give B, W or L");
  if (job.bus == "B" && word)
    return fail(error, path, at,
                "bus: the " + name + " is 16 bits wide and cannot be on a byte bus");
  const int lanes = (job.bus == "B" ? 1 : job.bus == "W" ? 2 : 4) / (word ? 2 : 1);
  if (job.rom < 0 || job.rom >= lanes)
    return fail(error, path, at,
                "rom: the " + name + " on bus " + job.bus + " has ROM No. 0" +
                    (lanes > 1 ? " to " + std::to_string(lanes - 1) : std::string(" only")));
  return true;
}

// What the job's keys are, and what each takes.
enum class KeyType { kText, kBoolean, kInteger, kTexts };
struct JobKey {
  const char* name;
  KeyType type;
  bool required;
};
const JobKey kJobKeys[] = {
    {"name", KeyType::kText, true},          {"part", KeyType::kText, true},
    {"image", KeyType::kText, true},         {"image_sha256", KeyType::kText, true},
    {"image_offset", KeyType::kText, false}, {"flow", KeyType::kText, true},
    {"bus", KeyType::kText, false},          {"rom", KeyType::kInteger, false},
    {"check_id", KeyType::kBoolean, false},  {"serial", KeyType::kText, false},
    {"serial_file", KeyType::kText, false},  {"serial_db", KeyType::kText, false},
    {"log", KeyType::kText, false},          {"report", KeyType::kText, false},
    {"run_report", KeyType::kText, false},   {"station", KeyType::kText, false},
    {"target", KeyType::kInteger, false},    {"operator_may", KeyType::kTexts, false},
};

const char* typeName(KeyType type) {
  switch (type) {
    case KeyType::kText:
      return "a string";
    case KeyType::kBoolean:
      return "true or false";
    case KeyType::kInteger:
      return "an integer";
    case KeyType::kTexts:
      return "an array of strings";
  }
  return "";
}

bool hasType(const toml::node& node, KeyType type) {
  switch (type) {
    case KeyType::kText:
      return node.is_string();
    case KeyType::kBoolean:
      return node.is_boolean();
    case KeyType::kInteger:
      return node.is_integer();
    case KeyType::kTexts: {
      const toml::array* a = node.as_array();
      return a != nullptr && (a->empty() || a->is_homogeneous(toml::node_type::string));
    }
  }
  return false;
}

std::string quoteToml(const std::string& text) {
  std::string quoted = "\"";
  for (char c : text) {
    if (c == '"' || c == '\\') {
      quoted += '\\';
      quoted += c;
    } else if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F) {
      char escape[8];
      std::snprintf(escape, sizeof escape, "\\u%04X", static_cast<unsigned char>(c));
      quoted += escape;
    } else {
      quoted += c;
    }
  }
  return quoted + "\"";
}

const char* formatName(SerialFormat f) {
  switch (f) {
    case SerialFormat::kLe:
      return "le";
    case SerialFormat::kBe:
      return "be";
    case SerialFormat::kBcd:
      return "bcd";
    case SerialFormat::kAscii:
      return "ascii";
  }
  return "";
}

// A job is flat: each line blank, a comment, or "key = value" with a one-line value (a string, a
// number, true or false, or an array of them). The lines are checked before the parser sees
// them, which keeps every letter beyond ASCII inside a string or a comment: the parser's own
// test for Unicode blanks is undefined for most such letters at the places a blank may stand.
class LineCheck {
 public:
  LineCheck(std::string_view line, int number) : line_(line), place_{number, 1} {}

  // True when the line is one of a job; else `at` and `why` say where and what.
  bool check(Place& at, std::string& why) {
    for (std::size_t i = 0; i < line_.size(); ++i) {
      const unsigned char c = static_cast<unsigned char>(line_[i]);
      if ((c < 0x20 && c != '\t') || c == 0x7F) return fail(i, "a control character", at, why);
    }
    blanks();
    if (end() || peek() == '#') return true;
    const std::size_t keyAt = pos_;
    while (!end() &&
           (std::isalnum(static_cast<unsigned char>(peek())) || peek() == '_' || peek() == '-'))
      ++pos_;
    if (pos_ == keyAt) return fail(pos_, "a key (letters, digits, _ and -) was expected", at, why);
    blanks();
    if (end() || peek() != '=') return fail(pos_, "\"=\" was expected after the key", at, why);
    ++pos_;
    blanks();
    if (!value(at, why)) return false;
    blanks();
    if (!end() && peek() != '#')
      return fail(pos_, "the line goes on after its value (a value is on one line)", at, why);
    return true;
  }

 private:
  bool end() const { return pos_ >= line_.size(); }
  char peek() const { return line_[pos_]; }
  void blanks() {
    while (!end() && (peek() == ' ' || peek() == '\t')) ++pos_;
  }
  bool fail(std::size_t i, const char* what, Place& at, std::string& why) const {
    int column = 1;
    for (std::size_t k = 0; k < i && k < line_.size(); ++k)
      if ((static_cast<unsigned char>(line_[k]) & 0xC0) != 0x80) ++column;
    at = {place_.line, column};
    why = what;
    return false;
  }
  bool value(Place& at, std::string& why) {
    if (end()) return fail(pos_, "a value was expected", at, why);
    if (peek() == '[') {
      ++pos_;
      for (;;) {
        blanks();
        if (end()) return fail(pos_, "\"]\" was expected (an array is on one line)", at, why);
        if (peek() == ']') break;
        if (!scalar(at, why)) return false;
        blanks();
        if (!end() && peek() == ',') {
          ++pos_;
          continue;
        }
        if (end() || peek() != ']')
          return fail(pos_, "\",\" or \"]\" was expected (an array is on one line)", at, why);
        break;
      }
      ++pos_;
      return true;
    }
    return scalar(at, why);
  }
  bool scalar(Place& at, std::string& why) {
    if (end()) return fail(pos_, "a value was expected", at, why);
    const char quote = peek();
    if (quote == '"' || quote == '\'') {
      const std::size_t from = pos_++;
      while (!end() && peek() != quote) {
        if (quote == '"' && peek() == '\\') ++pos_;
        ++pos_;
      }
      if (end()) return fail(from, "a string that does not end on its line", at, why);
      ++pos_;
      return true;
    }
    const std::size_t from = pos_;
    while (!end() && (std::isalnum(static_cast<unsigned char>(peek())) ||
                      std::strchr("+-_.:", peek()) != nullptr))
      ++pos_;
    if (pos_ == from) return fail(pos_, "a value was expected", at, why);
    return true;
  }

  std::string_view line_;
  Place place_;
  std::size_t pos_ = 0;
};

bool linesOfAJob(std::string_view text, Place& at, std::string& why) {
  int number = 1;
  for (std::size_t from = 0; from <= text.size(); ++number) {
    std::size_t nl = text.find('\n', from);
    std::string_view line = text.substr(from, nl == std::string_view::npos ? nl : nl - from);
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    if (!LineCheck(line, number).check(at, why)) return false;
    if (nl == std::string_view::npos) break;
    from = nl + 1;
  }
  return true;
}

}  // namespace

std::string jobErrorText(const JobError& error) {
  std::string text = error.file;
  if (error.line > 0) text += ":" + std::to_string(error.line) + ":" + std::to_string(error.column);
  return text + ": " + error.reason;
}

const std::vector<std::string>& operatorChoices() {
  return kOperatorChoices;
}

bool parseJob(std::string_view text, const std::string& path, Job& job, JobError& error) {
  if (text.size() > kMaxJobBytes)
    return fail(error, path, {}, "not a job file (larger than 64 KiB)");
  Place lineAt;
  std::string lineFault;
  if (!linesOfAJob(text, lineAt, lineFault)) return fail(error, path, lineAt, lineFault);
  toml::parse_result parsed = toml::parse(text, path);
  if (!parsed) {
    const toml::parse_error& e = parsed.error();
    return fail(error, path, placeOf(e.source()), std::string(e.description()));
  }
  const toml::table& table = parsed.table();
  Job j;
  j.path = path;
  j.sha256 = digestOf(reinterpret_cast<const std::uint8_t*>(text.data()), text.size()).sha256;
  // Every key must be one kt7 knows: a misspelt "chek_id" silently dropped would leave the ID
  // unchecked on a whole line of chips.
  for (auto&& [key, node] : table) {
    const JobKey* known = nullptr;
    for (const JobKey& k : kJobKeys)
      if (key.str() == k.name) known = &k;
    if (known == nullptr)
      return fail(error, path, placeOf(key.source()),
                  "unknown key \"" + std::string(key.str()) + "\"");
    if (!hasType(node, known->type))
      return fail(error, path, placeOf(node.source()),
                  std::string(known->name) + " must be " + typeName(known->type));
  }
  for (const JobKey& k : kJobKeys)
    if (k.required && !table.contains(k.name))
      return fail(error, path, {}, std::string("the job has no ") + k.name);

  auto textOf = [&](const char* key) { return table[key].value_or(std::string()); };
  auto placeOfKey = [&](const char* key) { return placeOf(table.get(key)->source()); };

  j.name = textOf("name");
  if (j.name.empty()) return fail(error, path, placeOfKey("name"), "name is empty");
  std::string part = textOf("part");
  if (std::size_t comma = part.find(','); comma != std::string::npos) {
    const std::string variant = part.substr(comma + 1);
    if (variant.empty() || variant.size() > 2 ||
        !std::all_of(variant.begin(), variant.end(), ::isdigit))
      return fail(error, path, placeOfKey("part"), "part: give NAME or NAME,n");
    j.variant = std::stoi(variant);
    part.resize(comma);
  }
  const int record = recordOfPart(part);
  if (record < 0)
    return fail(error, path, placeOfKey("part"),
                "part: no device \"" + part + "\" in the catalogue");
  const DeviceRecord& device = catalogueRecord(record);
  j.part = device.partName;

  j.image = besideJob(path, textOf("image"));
  if (textOf("image").empty()) return fail(error, path, placeOfKey("image"), "image is empty");
  // The load word takes the name up to its first comma.
  if (j.image.find(',') != std::string::npos)
    return fail(error, path, placeOfKey("image"), "image: a name with a comma cannot be loaded");
  j.imageSha256 = lower(textOf("image_sha256"));
  if (j.imageSha256.size() != 64 || !isHexText(j.imageSha256))
    return fail(error, path, placeOfKey("image_sha256"),
                "image_sha256 must be the 64 hexadecimal digits of a SHA-256");
  if (table.contains("image_offset")) {
    std::int32_t offset = 0;
    if (!parseHex(textOf("image_offset"), offset))
      return fail(error, path, placeOfKey("image_offset"),
                  "image_offset must be a hexadecimal buffer address (at most FFFFFF)");
    j.imageOffset = offset;
  }

  j.bus = upper(textOf("bus"));
  if (table.contains("rom")) {
    const std::int64_t rom = table["rom"].value_or<std::int64_t>(0);
    if (rom < 0 || rom > 3) return fail(error, path, placeOfKey("rom"), "rom must be 0 to 3");
    j.rom = static_cast<int>(rom);
  }
  const Place busAt = table.contains("bus")   ? placeOfKey("bus")
                      : table.contains("rom") ? placeOfKey("rom")
                                              : Place{};
  if (!checkBus(path, busAt, device, j, error)) return false;
  if (!checkFlow(path, placeOfKey("flow"), textOf("flow"), device, j, error)) return false;
  j.checkId = table["check_id"].value_or(false);

  if (table.contains("serial")) {
    SerialNumbering format;
    std::string why;
    if (!parseSerialNumbering(textOf("serial"), format, why))
      return fail(
          error, path, placeOfKey("serial"),
          "serial: " + why.substr(why.find(": ") == std::string::npos ? 0 : why.find(": ") + 2));
    j.serial = format;
  }
  for (const char* key : {"serial_file", "serial_db"})
    if (table.contains(key) && !j.serial)
      return fail(error, path, placeOfKey(key),
                  std::string(key) + " is the state of serial, which is not given");
  if (table.contains("serial_file") && table.contains("serial_db"))
    return fail(error, path, placeOfKey("serial_db"),
                "serial_file and serial_db: give one of them");
  j.serialFile = besideJob(path, textOf("serial_file"));
  j.serialDb = textOf("serial_db");
  if (table.contains("serial_db") && !j.serialDb.starts_with("postgresql://") &&
      !j.serialDb.starts_with("postgres://"))
    return fail(error, path, placeOfKey("serial_db"), "serial_db must be a postgresql:// URI");
  j.log = besideJob(path, textOf("log"));
  j.report = besideJob(path, textOf("report"));
  j.runReport = besideJob(path, textOf("run_report"));
  for (const char* key : {"log", "report", "run_report", "serial_file", "station"})
    if (table.contains(key) && textOf(key).empty())
      return fail(error, path, placeOfKey(key), std::string(key) + " is empty");
  j.station = textOf("station");
  if (table.contains("target")) {
    const std::int64_t target = table["target"].value_or<std::int64_t>(0);
    if (target < 1 || target > 100'000'000)
      return fail(error, path, placeOfKey("target"), "target must be 1 to 100000000 chips");
    j.target = static_cast<int>(target);
  }
  if (const toml::array* may = table["operator_may"].as_array()) {
    for (const toml::node& item : *may) {
      const std::string what = item.value_or(std::string());
      if (std::find(kOperatorChoices.begin(), kOperatorChoices.end(), what) ==
          kOperatorChoices.end()) {
        std::string choices;
        for (const std::string& c : kOperatorChoices) choices += (choices.empty() ? "" : ", ") + c;
        return fail(error, path, placeOf(item.source()),
                    "operator_may: \"" + what + "\" is none of " + choices);
      }
      j.operatorMay.push_back(what);
    }
  }
  job = std::move(j);
  return true;
}

bool readJob(const std::string& path, Job& job, JobError& error) {
  std::string text;
  {
    std::ifstream in(path, std::ios::binary);
    if (!in) return fail(error, path, {}, "cannot be read");
    char chunk[4096];
    while (in.read(chunk, sizeof chunk) || in.gcount() > 0) {
      text.append(chunk, static_cast<std::size_t>(in.gcount()));
      if (text.size() > kMaxJobBytes)
        return fail(error, path, {}, "not a job file (larger than 64 KiB)");
    }
  }
  if (!parseJob(text, path, job, error)) return false;
  // Where the image's keys stand, for the two refusals that are about the file itself.
  Place imageAt, shaAt;
  if (toml::parse_result parsed = toml::parse(text, path)) {
    imageAt = placeOf(parsed.table().get("image")->source());
    shaAt = placeOf(parsed.table().get("image_sha256")->source());
  }
  std::ifstream image(job.image, std::ios::binary);
  if (!image) return fail(error, path, imageAt, "image: " + job.image + " cannot be read");
  DigestBuilder digest;
  char chunk[65536];
  while (image.read(chunk, sizeof chunk) || image.gcount() > 0)
    digest.add(reinterpret_cast<const std::uint8_t*>(chunk),
               static_cast<std::size_t>(image.gcount()));
  const std::string found = digest.finish().sha256;
  if (found != job.imageSha256)
    return fail(
        error, path, shaAt,
        "image_sha256: " + job.image + " has the SHA-256 " + found + ", not " + job.imageSha256);
  return true;
}

std::string dumpJob(const Job& job) {
  std::ostringstream out;
  out << "# " << job.path << ", SHA-256 " << job.sha256 << "\n";
  out << "name = " << quoteToml(job.name) << "\n";
  out << "part = " << quoteToml(job.part + (job.variant ? "," + std::to_string(job.variant) : ""))
      << "\n";
  out << "image = " << quoteToml(job.image) << "\n";
  out << "image_sha256 = " << quoteToml(job.imageSha256) << "\n";
  if (job.imageOffset) {
    char offset[16];
    std::snprintf(offset, sizeof offset, "%X", static_cast<unsigned>(*job.imageOffset));
    out << "image_offset = " << quoteToml(offset) << "\n";
  }
  std::string flow;
  for (const std::string& w : job.flow) flow += (flow.empty() ? "" : " ") + w;
  out << "flow = " << quoteToml(flow) << "\n";
  if (!job.bus.empty()) out << "bus = " << quoteToml(job.bus) << "\nrom = " << job.rom << "\n";
  out << "check_id = " << (job.checkId ? "true" : "false") << "\n";
  if (job.serial) {
    char numbering[64];
    std::snprintf(numbering, sizeof numbering, "%X,%llu,%d,%s",
                  static_cast<unsigned>(job.serial->address),
                  static_cast<unsigned long long>(job.serial->first), job.serial->width,
                  formatName(job.serial->format));
    out << "serial = " << quoteToml(numbering) << "\n";
    if (!job.serialFile.empty()) out << "serial_file = " << quoteToml(job.serialFile) << "\n";
    if (!job.serialDb.empty()) out << "serial_db = " << quoteToml(job.serialDb) << "\n";
  }
  if (!job.log.empty()) out << "log = " << quoteToml(job.log) << "\n";
  if (!job.report.empty()) out << "report = " << quoteToml(job.report) << "\n";
  if (!job.runReport.empty()) out << "run_report = " << quoteToml(job.runReport) << "\n";
  if (!job.station.empty()) out << "station = " << quoteToml(job.station) << "\n";
  if (job.target > 0) out << "target = " << job.target << "\n";
  out << "operator_may = [";
  for (std::size_t i = 0; i < job.operatorMay.size(); ++i)
    out << (i ? ", " : "") << quoteToml(job.operatorMay[i]);
  out << "]\n";
  std::string setup;
  for (const std::string& w : jobSetupWords(job)) setup += " " + w;
  // A comment ends at its line: a control character a string's escape made is shown as "?".
  for (std::string* text : {&setup, &flow})
    for (char& c : *text)
      if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F) c = '?';
  out << "# set-up:" << setup << "\n# each chip: " << flow << "\n";
  return out.str();
}

std::vector<std::string> jobSetupWords(const Job& job) {
  std::vector<std::string> words;
  words.push_back("T=" + job.part + (job.variant ? "," + std::to_string(job.variant) : ""));
  if (!job.bus.empty()) words.push_back("BUS=" + job.bus + "," + std::to_string(job.rom));
  std::string load = "L=" + job.image;
  if (job.imageOffset) {
    char offset[16];
    std::snprintf(offset, sizeof offset, ",%X", static_cast<unsigned>(*job.imageOffset));
    load += offset;
  }
  words.push_back(load);
  return words;
}

bool jobAllows(const Job& job, std::string_view what) {
  return std::find(job.operatorMay.begin(), job.operatorMay.end(), what) != job.operatorMay.end();
}

}  // namespace kt7
