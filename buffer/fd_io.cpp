#include "buffer/fd_io.h"

#include <unistd.h>

#include <cerrno>

namespace kt7 {

bool writeAll(int fd, const void* bytes, std::size_t size, off_t offset) {
  const auto* p = static_cast<const unsigned char*>(bytes);
  std::size_t done = 0;
  while (done < size) {
    ssize_t n = offset < 0 ? ::write(fd, p + done, size - done)
                           : ::pwrite(fd, p + done, size - done, offset + static_cast<off_t>(done));
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    done += static_cast<std::size_t>(n);
  }
  return true;
}

std::size_t readUpTo(int fd, void* bytes, std::size_t size, bool& failed, off_t offset) {
  auto* p = static_cast<unsigned char*>(bytes);
  std::size_t done = 0;
  failed = false;
  while (done < size) {
    ssize_t n = offset < 0 ? ::read(fd, p + done, size - done)
                           : ::pread(fd, p + done, size - done, offset + static_cast<off_t>(done));
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      failed = true;
      break;
    }
    if (n == 0) break;
    done += static_cast<std::size_t>(n);
  }
  return done;
}

}  // namespace kt7
