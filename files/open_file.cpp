#include "files/open_file.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>

namespace kt7 {

OpenFile::OpenFile(const std::string& path, int flags, mode_t mode)
    : fd_(::open(path.c_str(), flags | O_NONBLOCK | O_CLOEXEC, mode)) {
  if (fd_ < 0) {
    error_ = errno;
    return;
  }
  int status = ::fcntl(fd_, F_GETFL);
  if (status != -1) ::fcntl(fd_, F_SETFL, status & ~O_NONBLOCK);
}

OpenFile::~OpenFile() {
  close();
}

int OpenFile::close() {
  if (fd_ < 0) return 0;
  int result = ::close(fd_) == 0 ? 0 : errno;
  fd_ = -1;
  return result;
}

}  // namespace kt7
