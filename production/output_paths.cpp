/*
 * Checks the paths a run will write to and fills in the report's name. productionFilesRefusal goes
 * through the report, the log and the serial state file in that order, and stops at the first
 * refusal, which it prefixes with the option's name. outputPathRefusal is the test they share and
 * only queries the file system. The log check goes further, since it opens the file and creates it
 * when absent.
 */
#include "production/output_paths.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <ctime>

#include "core/production_options.h"
#include "production/report_name.h"
#include "production/serial_state.h"
#include "production/state_files.h"
#include "production/station_log.h"

namespace kt7 {
namespace {

// "out/a.csv" gives "out", "/a.csv" gives "/", and a bare "a.csv" gives ".".
std::string folderOf(const std::string& path) {
  std::size_t slash = path.rfind('/');
  if (slash == std::string::npos) return ".";
  return slash == 0 ? "/" : path.substr(0, slash);
}

std::string hostName() {
  char host[256] = {};
  // The last byte stays zero, so a name cut to fit still ends.
  if (::gethostname(host, sizeof host - 1) != 0) return "host";
  return host;
}

}  // namespace

std::string outputPathRefusal(const std::string& path, bool noLink) {
  struct stat st {};
  if (::lstat(path.c_str(), &st) == 0) {
    if (S_ISLNK(st.st_mode)) {
      if (noLink) return path + ": a symbolic link, not the file itself";
      // Follows the link and refills st, so the tests below judge its target; a dangling link is
      // refused here.
      if (::stat(path.c_str(), &st) != 0) return path + ": " + std::strerror(errno);
    }
    if (S_ISDIR(st.st_mode)) return path + ": a folder, not a file";
    if (!S_ISREG(st.st_mode)) return path + ": not a regular file (a device or a FIFO)";
    if (::access(path.c_str(), W_OK) != 0) return path + ": " + std::strerror(errno);
  } else if (errno != ENOENT) {
    return path + ": " + std::strerror(errno);
  }
  // The file is replaced by a new one made beside it, so its folder must take new files.
  const std::string folder = folderOf(path);
  if (::stat(folder.c_str(), &st) != 0) return folder + ": " + std::strerror(errno);
  if (!S_ISDIR(st.st_mode)) return folder + ": not a folder";
  // Making a file in a folder takes search permission as well as write.
  if (::access(folder.c_str(), W_OK | X_OK) != 0) return folder + ": " + std::strerror(errno);
  return "";
}

std::string reportName(const std::string& pattern, const std::string& serial) {
  return expandReportName(pattern, {.serial = serial,
                                    .host = hostName(),
                                    .utcMs = utcNowMs(),
                                    .pid = static_cast<long>(::getpid()),
                                    .chip = 0});
}

std::string productionFilesRefusal(const ProductionOptions& o) {
  if (!o.reportFile.empty()) {
    // The folder is the pattern's own (fields in a folder name are taken as written).
    const bool pattern = o.reportFile.find('{') != std::string::npos;
    // With "out/{serial}.json" the final name is not known yet, so "out/.kt7-report-test" is
    // looked up in its place and never created.
    const std::string report =
        pattern ? folderOf(o.reportFile) + "/.kt7-report-test" : o.reportFile;
    if (std::string why = outputPathRefusal(report); !why.empty()) return "--report: " + why;
    struct stat st {};
    if (!pattern && !o.overwrite && ::stat(report.c_str(), &st) == 0)
      return "--report: " + report + ": the file exists (--overwrite replaces it)";
  }
  if (!o.logFile.empty()) {
    if (std::string why = outputPathRefusal(o.logFile); !why.empty()) return "--log: " + why;
    // O_APPEND without O_TRUNC keeps earlier lines. A log left empty here still gets its header,
    // which appendLogLine writes at size 0.
    OwnedFd fd(::open(o.logFile.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0666));
    if (!fd.isOpen()) return "--log: " + o.logFile + ": " + std::strerror(errno);
  }
  if (o.serial && o.serialDb.empty()) {  // a database is reached on its own, before this
    std::string error;
    // Must come before the path test, which refuses a missing folder.
    if (!makeParentFolders(o.serialFile, error)) return "--serial-file: " + error;
    if (std::string why = outputPathRefusal(o.serialFile, true); !why.empty())
      return "--serial-file: " + why;
    if (!checkSerialFile(o.serialFile, *o.serial, o.serialJob, error))
      return "--serial-file: " + error;
  }
  return "";
}

}  // namespace kt7
