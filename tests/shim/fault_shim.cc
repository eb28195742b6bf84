// Preloaded into the built kt7 by the end-to-end tests: fsync fails with EIO on the descriptors
// whose file name holds the text of KT7_FAIL_FSYNC (is it, after a leading "="), so that a test
// sees what a run does when its data cannot be made durable (and that it asked for it at all).
// Every other call is the system's own.
#include <errno.h>
#include <limits.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace {

bool failsOn(int fd) {
  const char* text = getenv("KT7_FAIL_FSYNC");
  if (text == nullptr || *text == 0) return false;
  char link[64], name[PATH_MAX + 1];
  snprintf(link, sizeof link, "/proc/self/fd/%d", fd);
  ssize_t n = readlink(link, name, PATH_MAX);
  if (n <= 0) return false;
  name[n] = 0;
  if (*text == '=') return strcmp(name, text + 1) == 0;
  return strstr(name, text) != nullptr;
}

}  // namespace

extern "C" int fsync(int fd) {
  if (failsOn(fd)) {
    errno = EIO;
    return -1;
  }
  return static_cast<int>(syscall(SYS_fsync, fd));
}

extern "C" int fdatasync(int fd) {
  if (failsOn(fd)) {
    errno = EIO;
    return -1;
  }
  return static_cast<int>(syscall(SYS_fdatasync, fd));
}
