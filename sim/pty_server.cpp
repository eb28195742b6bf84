#include "sim/pty_server.h"

#include <fcntl.h>
#include <poll.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "sim/frame.h"
#include "sim/simulated_programmer.h"

namespace kt7::sim {
namespace {

// How often the stop flag is looked at while nothing happens.
constexpr int kPollLimitMs = 50;

}  // namespace

std::unique_ptr<PtyServer> PtyServer::open(const SimOptions& options, const ChipLookup& lookup,
                                           std::string& error) {
  std::optional<Chip> chip = makeChip(options, lookup, error);
  if (!chip) return nullptr;
  int master = posix_openpt(O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
  if (master < 0 || grantpt(master) != 0 || unlockpt(master) != 0) {
    error = std::string("pseudo-terminal: ") + std::strerror(errno);
    if (master >= 0) ::close(master);
    return nullptr;
  }
  char path[128];
  int slave = -1;
  if (ptsname_r(master, path, sizeof path) != 0 ||
      (slave = ::open(path, O_RDWR | O_NOCTTY | O_CLOEXEC)) < 0) {
    error = std::string("pseudo-terminal: ") + std::strerror(errno);
    ::close(master);
    return nullptr;
  }
  // Raw from the start, so that nothing the program sends before it sets its own modes is
  // echoed or translated.
  termios t{};
  tcgetattr(slave, &t);
  cfmakeraw(&t);
  tcsetattr(slave, TCSANOW, &t);
  return std::unique_ptr<PtyServer>(new PtyServer(options, std::move(*chip), master, slave, path));
}

PtyServer::PtyServer(const SimOptions& options, Chip chip, int master, int slave, std::string path)
    : options_(options),
      chip_(std::move(chip)),
      master_(master),
      slave_(slave),
      slavePath_(std::move(path)),
      faults_(options.bitErrorRate, options.dropRate, options.seed) {
  firmware_ = std::make_unique<Firmware>(options_, chip_, *this, clock_.now());
  // A pseudo-terminal carries no modem lines: the PC's DTR and RTS count as on, or the
  // programmer would hold every read back for ever.
  firmware_->modemLines(true, true, clock_.now());
}

PtyServer::~PtyServer() {
  if (slave_ >= 0) ::close(slave_);
  ::close(master_);
}

bool PtyServer::saveChip(std::string& error) const {
  return options_.outFile.empty() || chip_.save(options_.outFile, error);
}

std::int64_t PtyServer::send(const std::uint8_t* bytes, std::size_t count, std::int64_t at) {
  for (std::size_t i = 0; i < count; ++i) {
    std::uint16_t frame = frameOf(bytes[i]);
    if (faults_.apply(frame)) pending_.push_back(static_cast<std::uint8_t>(frame >> 1));
  }
  flushPending();
  return at;
}

void PtyServer::flushPending() {
  while (!pending_.empty()) {
    ssize_t n = ::write(master_, pending_.data(), pending_.size());
    if (n <= 0) return;  // full: the rest goes when the pseudo-terminal has room
    pending_.erase(pending_.begin(), pending_.begin() + n);
  }
}

void PtyServer::serve(const std::atomic<bool>& stop) {
  while (!stop.load()) {
    std::int64_t now = clock_.now();
    firmware_->runTimers(now);
    std::int64_t next = firmware_->nextTimer();
    int timeout = kPollLimitMs;
    if (next != kNever)
      timeout = static_cast<int>(
          std::clamp<std::int64_t>((next - now + 999'999) / 1'000'000, 0, kPollLimitMs));
    pollfd p{master_, static_cast<short>(POLLIN | (pending_.empty() ? 0 : POLLOUT)), 0};
    int ready = ::poll(&p, 1, timeout);
    if (ready < 0 && errno != EINTR) return;
    if (ready <= 0) continue;
    if (p.revents & POLLOUT) flushPending();
    if (p.revents & (POLLIN | POLLHUP | POLLERR)) {
      std::uint8_t buffer[4096];
      ssize_t n = ::read(master_, buffer, sizeof buffer);
      if (n < 0 && errno == EAGAIN) continue;
      // With the program's side closed the master reads end of file or EIO.
      if (n <= 0) return;
      if (slave_ >= 0) {
        // The program has the device open now; from here on its closing ends the service.
        ::close(slave_);
        slave_ = -1;
      }
      std::int64_t at = clock_.now();
      for (ssize_t i = 0; i < n; ++i) firmware_->receive(buffer[i], at);
    }
  }
}

}  // namespace kt7::sim
