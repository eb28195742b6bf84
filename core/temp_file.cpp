#include "core/temp_file.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace kt7 {

TempFile TempFile::create(const std::string& dir, int firstNumber, std::string& error) {
  TempFile file;
  for (int k = firstNumber; k < firstNumber + 100000; ++k) {
    std::string path = dir + "$TMP" + std::to_string(k);
    int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (fd >= 0) {
      ::unlink(path.c_str());
      file.fd_ = fd;
      file.path_ = std::move(path);
      return file;
    }
    if (errno != EEXIST) {
      error = std::strerror(errno);
      return file;
    }
  }
  error = std::strerror(EEXIST);
  return file;
}

TempFile::~TempFile() {
  remove();
}

TempFile::TempFile(TempFile&& other) noexcept : fd_(other.fd_), path_(std::move(other.path_)) {
  other.fd_ = -1;
}

TempFile& TempFile::operator=(TempFile&& other) noexcept {
  if (this != &other) {
    remove();
    fd_ = other.fd_;
    path_ = std::move(other.path_);
    other.fd_ = -1;
  }
  return *this;
}

void TempFile::remove() {
  if (fd_ < 0) return;
  ::close(fd_);
  fd_ = -1;
}

}  // namespace kt7
