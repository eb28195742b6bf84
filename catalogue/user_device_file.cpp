// The user device file from disk: only a regular file of a sensible size is read.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "catalogue/user_devices.h"

namespace kt7 {
namespace {

struct OpenFile {
  int fd;
  ~OpenFile() {
    if (fd >= 0) close(fd);
  }
};

std::string kindOf(mode_t mode) {
  if (S_ISDIR(mode)) return "a directory";
  if (S_ISFIFO(mode)) return "a pipe";
  if (S_ISCHR(mode) || S_ISBLK(mode)) return "a device";
  if (S_ISSOCK(mode)) return "a socket";
  return "not a regular file";
}

}  // namespace

bool readUserDevices(const std::string& path, UserDeviceTable& table, std::string& error) {
  table.devices.clear();
  // Non-blocking, so that a pipe with no writer is refused rather than waited for.
  OpenFile file{open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY)};
  if (file.fd < 0) {
    error = path + ": cannot be read: " + std::strerror(errno);
    return false;
  }
  struct stat st {};
  if (fstat(file.fd, &st) != 0) {
    error = path + ": cannot be read: " + std::strerror(errno);
    return false;
  }
  if (!S_ISREG(st.st_mode)) {
    error = path + ": is " + kindOf(st.st_mode) + ", not a file of device records";
    return false;
  }
  if (static_cast<std::size_t>(st.st_size) > kUserDeviceFileLimit) {
    error = path + ": is " + std::to_string(st.st_size) + " bytes, larger than a file of device " +
            "records may be (" + std::to_string(kUserDeviceFileLimit / 1024) + " KiB)";
    return false;
  }
  // Read to the limit and one byte more: a file that grew since fstat is refused all the same.
  std::string text(kUserDeviceFileLimit + 1, '\0');
  std::size_t got = 0;
  while (got < text.size()) {
    ssize_t n = read(file.fd, text.data() + got, text.size() - got);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      error = path + ": cannot be read: " + std::strerror(errno);
      return false;
    }
    if (n == 0) break;
    got += static_cast<std::size_t>(n);
  }
  if (got > kUserDeviceFileLimit) {
    error = path + ": larger than a file of device records may be (" +
            std::to_string(kUserDeviceFileLimit / 1024) + " KiB)";
    return false;
  }
  text.resize(got);
  return parseUserDevices(text, path, table, error);
}

}  // namespace kt7
