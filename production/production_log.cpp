#include "production/production_log.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <ctime>

#include "buffer/fd_io.h"
#include "production/state_files.h"

namespace kt7 {

std::string csvField(const std::string& text) {
  if (text.find_first_of(",\"\r\n") == std::string::npos) return text;
  std::string quoted = "\"";
  for (char c : text) {
    if (c == '"') quoted += '"';
    quoted += c;
  }
  return quoted + "\"";
}

bool appendLogLine(const std::string& path, const char* header, const std::string& line,
                   std::string& error) {
  // Never waits on a FIFO's reader: anything but a regular file is refused below.
  OwnedFd fd(::open(path.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_NONBLOCK | O_CLOEXEC, 0666));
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
  if (!S_ISREG(st.st_mode)) {
    error = path + ": not a regular file";
    return false;
  }
  std::string text;
  if (st.st_size == 0) text = std::string(header) + "\n";
  text += line + "\n";
  // One write of the whole line: O_APPEND puts it at the end even beside a writer without lock.
  if (!writeAll(fd.get(), text.data(), text.size())) return fail();
  // A station that loses power keeps every chip's line it reported.
  if (::fsync(fd.get()) != 0) return fail();
  return true;
}

bool appendChipLog(const std::string& path, const ChipLogLine& line, std::string& error) {
  std::time_t t = static_cast<std::time_t>(line.unixTime);
  std::tm utc{};
  gmtime_r(&t, &utc);
  char when[32];
  std::strftime(when, sizeof when, "%Y-%m-%dT%H:%M:%SZ", &utc);
  return appendLogLine(path, "time,port,part,serial,sha256,result,reason",
                       std::string(when) + "," + csvField(line.port) + "," + csvField(line.part) +
                           "," + csvField(line.serial) + "," + line.sha256 + "," + line.result +
                           "," + csvField(line.reason),
                       error);
}

}  // namespace kt7
