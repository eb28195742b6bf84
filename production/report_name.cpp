#include "production/report_name.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "buffer/fd_io.h"
#include "production/state_files.h"
#include "production/station_log.h"

namespace kt7 {
namespace {

// No colons: the time goes into a file name.
std::string fileTime(std::int64_t utcMs) {
  return utcTextAs(utcMs, "%Y%m%dT%H%M%S");
}

// A value put into a file name: no folder separators, nothing hidden.
std::string nameSafe(std::string text) {
  for (char& c : text)
    if (c == '/' || c == 0) c = '_';
  if (!text.empty() && text[0] == '.') text[0] = '_';
  return text;
}

}  // namespace

std::string expandReportName(const std::string& pattern, const ReportNameParts& parts) {
  struct Field {
    const char* name;
    std::string value;
  };
  const Field fields[] = {
      {"{serial}", nameSafe(parts.serial.empty() ? "none" : parts.serial)},
      {"{host}", nameSafe(parts.host)},
      {"{time}", fileTime(parts.utcMs)},
      {"{pid}", std::to_string(parts.pid)},
      {"{chip}", std::to_string(parts.chip)},
  };
  std::string name;
  for (std::size_t i = 0; i < pattern.size();) {
    bool matched = false;
    for (const Field& f : fields) {
      const std::size_t n = std::strlen(f.name);
      if (pattern.compare(i, n, f.name) == 0) {
        name += f.value;
        i += n;
        matched = true;
        break;
      }
    }
    if (!matched) name += pattern[i++];
  }
  return name;
}

bool namesEachChip(const std::string& pattern) {
  return pattern.find("{serial}") != std::string::npos ||
         pattern.find("{time}") != std::string::npos || pattern.find("{chip}") != std::string::npos;
}

bool writeNewFile(const std::string& path, const std::string& content, std::string& error) {
  if (!makeParentFolders(path, error)) return false;
  std::string temporary = path + ".XXXXXX";
  int raw = ::mkstemp(temporary.data());
  if (raw < 0) {
    error = path + ": " + std::strerror(errno);
    return false;
  }
  OwnedFd fd(raw);
  auto fail = [&](const std::string& why) {
    error = path + ": " + why;
    ::unlink(temporary.c_str());
    return false;
  };
  // A report is read by others: the temporary file's 0600 would keep them out.
  mode_t mask = ::umask(0);
  ::umask(mask);
  if (::fchmod(fd.get(), 0666 & ~mask) != 0) return fail(std::strerror(errno));
  if (!writeAll(fd.get(), content.data(), content.size()) || ::fsync(fd.get()) != 0)
    return fail(std::strerror(errno));
  // link() gives the name only when it is free: a report already there is never replaced.
  if (::link(temporary.c_str(), path.c_str()) != 0)
    return fail(errno == EEXIST ? "exists; a report is never replaced" : std::strerror(errno));
  ::unlink(temporary.c_str());
  return true;
}

}  // namespace kt7
