#include "files/dos_names.h"

#include <algorithm>
#include <cctype>

namespace kt7 {
namespace {

char folded(char c) {
  return static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
}

bool endsWithFolded(std::string_view name, std::string_view ending) {
  return name.size() >= ending.size() &&
         std::equal(ending.begin(), ending.end(), name.end() - static_cast<long>(ending.size()),
                    [](char a, char b) { return folded(a) == folded(b); });
}

struct NameEnding {
  std::string_view ending;
  FileFormat format;
  bool lenient;  // only with --lenient-records
};

// No ending here is the end of another, so the order does not matter.
constexpr NameEnding kNameEndings[] = {
    {".hex", FileFormat::kIntelHex, false}, {".mot", FileFormat::kMotorola, false},
    {".s", FileFormat::kMotorola, false},   {".s19", FileFormat::kMotorola, true},
    {".s28", FileFormat::kMotorola, true},  {".s37", FileFormat::kMotorola, true},
    {".srec", FileFormat::kMotorola, true}, {".sx", FileFormat::kMotorola, true},
    {".ihex", FileFormat::kIntelHex, true}, {".ihx", FileFormat::kIntelHex, true},
};

}  // namespace

bool isPathSeparator(char c) {
  return c == '\\' || c == '/';
}

std::string hostPath(std::string_view name) {
  std::string path(name);
  std::replace(path.begin(), path.end(), '\\', '/');
  return path;
}

bool beginsWithDrive(std::string_view name) {
  return name.size() >= 2 && name[1] == ':' && std::isalpha(static_cast<unsigned char>(name[0]));
}

bool hasWildcards(std::string_view name) {
  return name.find_first_of("*?") != name.npos;
}

bool matchesPattern(std::string_view pattern, std::string_view name) {
  if (pattern == "*.*") return true;
  // The classic two-pointer walk: on a mismatch, the last "*" takes one more character.
  std::size_t p = 0, n = 0, star = pattern.npos, resume = 0;
  while (n < name.size()) {
    if (p < pattern.size() && pattern[p] == '*') {
      star = p++;
      resume = n;
    } else if (p < pattern.size() && (pattern[p] == '?' || folded(pattern[p]) == folded(name[n]))) {
      ++p;
      ++n;
    } else if (star != pattern.npos) {
      p = star + 1;
      n = ++resume;
    } else {
      return false;
    }
  }
  while (p < pattern.size() && pattern[p] == '*') ++p;
  return p == pattern.size();
}

bool isHiddenName(std::string_view name) {
  return !name.empty() && name[0] == '.' && name != "." && name != "..";
}

std::string_view baseName(std::string_view path) {
  std::size_t last = path.find_last_of("\\/");
  return last == path.npos ? path : path.substr(last + 1);
}

PatternParts splitPattern(std::string_view pattern) {
  std::size_t last = pattern.find_last_of("\\/");
  if (last == pattern.npos) return {"", std::string(pattern)};
  return {std::string(pattern.substr(0, last == 0 ? 1 : last)),
          std::string(pattern.substr(last + 1))};
}

FileFormat formatOfName(std::string_view name, bool lenient) {
  for (const NameEnding& e : kNameEndings)
    if ((lenient || !e.lenient) && endsWithFolded(name, e.ending)) return e.format;
  return FileFormat::kBinary;
}

std::string_view lenientEnding(std::string_view name) {
  for (const NameEnding& e : kNameEndings)
    if (e.lenient && endsWithFolded(name, e.ending))
      return name.substr(name.size() - e.ending.size());
  return {};
}

}  // namespace kt7
