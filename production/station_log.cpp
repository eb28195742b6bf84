#include "production/station_log.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <ctime>

#include "buffer/fd_io.h"
#include "production/production_log.h"
#include "production/state_files.h"

namespace kt7 {

std::string utcText(std::int64_t utcMs) {
  std::time_t t = static_cast<std::time_t>(utcMs / 1000);
  std::tm utc{};
  gmtime_r(&t, &utc);
  char when[40];
  std::size_t n = std::strftime(when, sizeof when, "%Y-%m-%dT%H:%M:%S", &utc);
  std::snprintf(when + n, sizeof when - n, ".%03dZ", static_cast<int>(utcMs % 1000));
  return when;
}

std::int64_t utcNowMs() {
  return std::chrono::duration_cast<std::chrono::milliseconds>(
             std::chrono::system_clock::now().time_since_epoch())
      .count();
}

bool appendStationLog(const std::string& path, const StationLogLine& line, std::string& error) {
  OwnedFd fd(::open(path.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0666));
  auto fail = [&] {
    error = path + ": " + std::strerror(errno);
    return false;
  };
  if (!fd.isOpen()) return fail();
  int r;
  while ((r = ::flock(fd.get(), LOCK_EX)) != 0 && errno == EINTR) {
  }
  if (r != 0) return fail();
  struct stat st {};
  if (::fstat(fd.get(), &st) != 0) return fail();
  std::string text;
  if (st.st_size == 0) text = std::string(kStationLogHeader) + "\n";
  for (const std::string* field :
       {&line.host, &line.station, &line.operatorName, &line.job, &line.jobSha256, &line.part,
        &line.serial, &line.imageSha256, &line.writtenSha256, &line.result, &line.reason})
    text += (field == &line.host ? utcText(line.utcMs) + "," : ",") + csvField(*field);
  text += "\n";
  // One write of the whole line, then synced: a line the station counted is on the disk.
  if (!writeAll(fd.get(), text.data(), text.size())) return fail();
  if (::fsync(fd.get()) != 0) return fail();
  return true;
}

}  // namespace kt7
