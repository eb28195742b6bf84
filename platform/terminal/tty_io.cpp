/*
 * Wraps the system calls on the terminal's descriptors so that callers get whole writes and reads
 * that do not block. A wait only sleeps and fetches nothing: the bytes come from a later
 * readAvailable().
 */
#include "platform/terminal/tty_io.h"

#include <poll.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <cerrno>

#include "platform/signals.h"

namespace kt7::platform {

int terminalFd() {
  if (isatty(0)) return 0;
  if (isatty(1)) return 1;
  return -1;
}

void writeAll(int fd, std::string_view bytes) {
  while (!bytes.empty()) {
    ssize_t n = write(fd, bytes.data(), bytes.size());
    if (n > 0) {
      bytes.remove_prefix(static_cast<std::size_t>(n));
    } else if (n < 0 && errno == EINTR) {
      continue;
    } else if (n < 0 && errno == EAGAIN) {
      pollfd p{fd, POLLOUT, 0};
      poll(&p, 1, 100);
    } else {
      return;
    }
  }
}

bool readAvailable(int fd, std::string& out) {
  for (;;) {
    pollfd p{fd, POLLIN, 0};
    int ready = poll(&p, 1, 0);
    if (ready < 0 && errno == EINTR) continue;
    if (ready <= 0) return true;
    // A hang-up with input still queued reports POLLIN too, so the last bytes are read before the
    // end is reported.
    if (!(p.revents & POLLIN)) return !(p.revents & (POLLHUP | POLLERR | POLLNVAL));
    char buffer[512];
    ssize_t n = read(fd, buffer, sizeof buffer);
    if (n < 0 && (errno == EINTR || errno == EAGAIN)) continue;
    if (n <= 0) return false;
    out.append(buffer, static_cast<std::size_t>(n));
  }
}

void waitReadable(int fd, int timeoutMs) {
  pollfd p[2] = {{fd, POLLIN, 0}, {signalWakeFd(), POLLIN, 0}};
  int count = p[1].fd >= 0 ? 2 : 1;
  poll(p, static_cast<nfds_t>(count), timeoutMs);  // EINTR is a wake-up like any other
  // Wake bytes left unread would keep that descriptor readable and end the next wait at once.
  drainSignalWake();
}

bool windowSize(int fd, int& columns, int& rows) {
  winsize size{};
  // Zero columns count as an unknown size, which the backend does not treat as too small.
  if (ioctl(fd, TIOCGWINSZ, &size) != 0 || size.ws_col == 0) return false;
  columns = size.ws_col;
  rows = size.ws_row;
  return true;
}

}  // namespace kt7::platform
