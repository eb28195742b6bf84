#include "sim/pty_server.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/inotify.h>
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

struct PtyLimit {
  const char* option;
  bool (*set)(const SimOptions&);
  const char* reason;
};

const PtyLimit kPtyLimits[] = {
    {"nocarrier", [](const SimOptions& o) { return o.noCarrier; },
     "a pseudo-terminal has no carrier detect line"},
    {"cts=low", [](const SimOptions& o) { return o.ctsLow; },
     "a pseudo-terminal has no clear-to-send line"},
    {"carrierlost", [](const SimOptions& o) { return o.carrierLostAt.has_value(); },
     "a pseudo-terminal has no carrier detect line"},
    {"clock=virtual", [](const SimOptions& o) { return o.virtualClock; },
     "kt7-sim serves a program in real time"},
    {"patternnone", [](const SimOptions& o) { return o.patternNone != 0; },
     "its way out is a break, which a pseudo-terminal does not carry"},
    {"patternhigh", [](const SimOptions& o) { return o.patternHigh != 0; },
     "its fallback needs a break, which a pseudo-terminal does not carry: the two ends would go "
     "on at different speeds"},
    {"pcber", [](const SimOptions& o) { return o.pcBitErrorRate > 0; },
     "a spoilt speed command would leave the two ends at different speeds, and a "
     "pseudo-terminal carries no break to bring them together again"},
    {"pcdrop", [](const SimOptions& o) { return o.pcDropRate > 0; },
     "a lost speed command would leave the two ends at different speeds, and a "
     "pseudo-terminal carries no break to bring them together again"},
    {"txstall", [](const SimOptions& o) { return o.transmitterStallFrom.has_value(); },
     "on a pseudo-terminal the transmitter is the program's own"},
    {"ctshold", [](const SimOptions& o) { return o.ctsHoldNs > 0; },
     "a pseudo-terminal has no clear-to-send line"},
    {"blockerr", [](const SimOptions& o) { return o.blockError.has_value(); },
     "a pseudo-terminal carries no line errors"},
};

}  // namespace

std::string ptyRefusal(const SimOptions& options) {
  for (const PtyLimit& limit : kPtyLimits)
    if (limit.set(options))
      return std::string("simulator option \"") + limit.option +
             "\" cannot be honoured on a pseudo-terminal: " + limit.reason;
  return {};
}

std::unique_ptr<PtyServer> PtyServer::open(const SimOptions& options, const ChipLookup& lookup,
                                           std::string& error) {
  error = ptyRefusal(options);
  if (!error.empty()) return nullptr;
  std::optional<Chip> chip = makeChip(options, lookup, error);
  if (!chip) return nullptr;
  int master = posix_openpt(O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
  char path[128];
  if (master < 0 || grantpt(master) != 0 || unlockpt(master) != 0 ||
      ptsname_r(master, path, sizeof path) != 0) {
    error = std::string("pseudo-terminal: ") + std::strerror(errno);
    if (master >= 0) ::close(master);
    return nullptr;
  }
  // The master cannot tell a close followed at once by the next program's open from one
  // session going on; the device's own open and close events can.
  int watch = inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
  if (watch < 0 || inotify_add_watch(watch, path, IN_OPEN | IN_CLOSE) < 0) {
    error = std::string("pseudo-terminal: watching ") + path + ": " + std::strerror(errno);
    if (watch >= 0) ::close(watch);
    ::close(master);
    return nullptr;
  }
  return std::unique_ptr<PtyServer>(new PtyServer(options, std::move(*chip), master, watch, path));
}

PtyServer::PtyServer(const SimOptions& options, Chip chip, int master, int watch, std::string path)
    : options_(options),
      chip_(std::move(chip)),
      master_(master),
      watch_(watch),
      slavePath_(std::move(path)),
      faults_(options.bitErrorRate, options.dropRate, options.seed) {
  powerUp();
}

PtyServer::~PtyServer() {
  ::close(watch_);
  ::close(master_);
}

void PtyServer::powerUp() {
  out_.clear();
  outEnd_ = 0;
  holdFrom_ = holdUntil_ = kNever;
  groupNs_ = 0;
  lastHandOver_ = 0;
  divisor_ = kPowerOnDivisor;
  firmware_ = std::make_unique<Firmware>(options_, chip_, *this, clock_.now());
  eventsLogged_ = 0;
  // A pseudo-terminal carries no modem lines: the program's DTR and RTS count as on, so that a
  // read is never held back for an RTS that cannot drop.
  firmware_->modemLines(true, true, clock_.now());
}

void PtyServer::endSession() {
  sessions_.push_back(firmware_->log());
  std::string error;
  if (!saveChip(error) && saveError_.empty()) saveError_ = error;
  // The program has let go of the line: the next one meets a programmer just switched on.
  powerUp();
}

bool PtyServer::saveChip(std::string& error) const {
  return options_.outFile.empty() || chip_.save(options_.outFile, error);
}

std::int64_t PtyServer::handOverTime(std::int64_t due) {
  std::int64_t at = due > holdFrom_ && due < holdUntil_ ? holdUntil_ : due;
  if (groupNs_ > 0) at = (at + groupNs_ - 1) / groupNs_ * groupNs_;
  // A later byte is never handed over before an earlier one.
  lastHandOver_ = std::max(lastHandOver_, at);
  return lastHandOver_;
}

void PtyServer::holdDelivery(std::int64_t from, std::int64_t ns) {
  holdFrom_ = from;
  holdUntil_ = from + ns;
}

std::int64_t PtyServer::send(const std::uint8_t* bytes, std::size_t count, std::int64_t at) {
  for (std::size_t i = 0; i < count; ++i) {
    std::int64_t start = std::max(at, outEnd_);
    outEnd_ = start + frameNs(divisor_);
    std::uint16_t frame = frameOf(bytes[i]);
    if (faults_.apply(frame))
      out_.push_back({start, handOverTime(outEnd_), static_cast<std::uint8_t>(frame >> 1)});
  }
  return std::max(at, outEnd_);
}

void PtyServer::flushOutput(std::int64_t at) {
  while (!out_.empty() && out_.back().start >= at) out_.pop_back();
  // The line is free once the last byte left is out (a held one has long been sent).
  outEnd_ = out_.empty() ? at : std::max(at, out_.back().start + frameNs(divisor_));
}

bool PtyServer::writeDue(std::int64_t now) {
  std::uint8_t bytes[256];
  while (!out_.empty() && out_.front().due <= now) {
    std::size_t n = 0;
    while (n < sizeof bytes && n < out_.size() && out_[n].due <= now) bytes[n] = out_[n].byte, ++n;
    ssize_t written = ::write(master_, bytes, n);
    if (written < 0 && errno == EAGAIN) return false;  // full: the rest goes when there is room
    // Nobody has the device open (EIO): what was due is lost, as on a line without a receiver.
    out_.erase(out_.begin(), out_.begin() + (written > 0 ? written : static_cast<ssize_t>(n)));
  }
  return true;
}

bool PtyServer::readInput() {
  for (;;) {
    std::uint8_t buffer[4096];
    ssize_t n = ::read(master_, buffer, sizeof buffer);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0 && errno == EAGAIN) return true;
    if (n <= 0) return false;  // end of file or EIO: nobody has the device open
    std::int64_t at = clock_.now();
    for (ssize_t i = 0; i < n; ++i) firmware_->receive(buffer[i], at);
  }
}

void PtyServer::logNewCommands() {
  const std::vector<SimEvent>& events = firmware_->log().events;
  if (!commandLog_) {
    eventsLogged_ = events.size();
    return;
  }
  for (; eventsLogged_ < events.size(); ++eventsLogged_) {
    const SimEvent& e = events[eventsLogged_];
    if (e.kind != SimEventKind::Command) continue;
    std::string text;
    for (unsigned char c : e.line) {
      char escaped[8];
      if (c < 0x20 || c >= 0x7F) {
        std::snprintf(escaped, sizeof escaped, "\\x%02X", c);
        text += escaped;
      } else {
        text += static_cast<char>(c);
      }
    }
    std::fprintf(commandLog_, "%s\n", text.c_str());
  }
  std::fflush(commandLog_);
}

void PtyServer::followOpens() {
  alignas(inotify_event) char buffer[4096];
  ssize_t n;
  while ((n = ::read(watch_, buffer, sizeof buffer)) > 0) {
    for (char* p = buffer; p < buffer + n;) {
      const auto* e = reinterpret_cast<const inotify_event*>(p);
      p += sizeof(inotify_event) + e->len;
      if (e->mask & IN_OPEN) ++holders_;
      // The last holder has let go. Its bytes were taken as they came; anything still unread
      // may already be the next program's, so it is left for the new session.
      if ((e->mask & IN_CLOSE) && holders_ > 0 && --holders_ == 0) endSession();
    }
  }
}

void PtyServer::serve(const std::atomic<bool>& stop) {
  while (!stop.load()) {
    std::int64_t now = clock_.now();
    firmware_->runTimers(now);
    bool room = writeDue(now);
    std::int64_t next = firmware_->nextTimer();
    if (!out_.empty()) next = std::min(next, out_.front().due);
    int timeout = kPollLimitMs;
    if (next != kNever)
      timeout = static_cast<int>(
          std::clamp<std::int64_t>((next - now + 999'999) / 1'000'000, 0, kPollLimitMs));
    // Without a program on the device the master reports a hang-up at once: it is looked at
    // only while one holds the device.
    pollfd p[2] = {
        {watch_, POLLIN, 0},
        {holders_ > 0 ? master_ : -1, static_cast<short>(POLLIN | (room ? 0 : POLLOUT)), 0}};
    int ready = ::poll(p, 2, timeout);
    if (ready < 0 && errno != EINTR) return;
    if (ready <= 0) continue;
    // Opens and closes first, so that a newcomer's first bytes reach its own session.
    if (p[0].revents & POLLIN) followOpens();
    if (holders_ > 0 && (p[1].revents & POLLIN)) readInput();
    logNewCommands();
  }
  if (holders_ > 0) endSession();
}

}  // namespace kt7::sim
