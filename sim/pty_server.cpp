#include "sim/pty_server.h"

#include "sim/chip_inserts.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/inotify.h>
#include <sys/prctl.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <ctime>

#include "sim/frame.h"
#include "sim/simulated_programmer.h"

namespace kt7::sim {
namespace {

// How often the stop flag is looked at while nothing happens.
constexpr std::int64_t kPollLimitNs = 50'000'000;
// The programmer's bytes reach the program in groups, as a UART's receive FIFO and the driver
// (or a USB adapter's packets) hand them over: each wake-up costs the program far more than the
// bytes. A group holds 64 bytes (a block at 115,200 bits per second) and at most 6 ms of the
// line (within the read engines' waits between bytes), and the last byte of a burst (a reply, a
// block) is never held back: it goes when it is complete.
constexpr std::int64_t kGroupBytes = 64;
constexpr std::int64_t kGroupSpanNs = 6'000'000;
// The kernel's default timer slack (50 us) is half a character at 115,200 bits per second: the
// programmer answers within a character time of the request, as a real one does.
constexpr unsigned long kTimerSlackNs = 10'000;
// What is spun at most before a group goes: waits that end later than this are taken as they
// come.
constexpr std::int64_t kMaxSpinNs = 200'000;
// After the last byte of a burst (a block, a reply) has gone, the programmer looks at its
// receiver without sleeping for this long, as a programmer's UART has the answer the moment its
// stop bit is in: waking from a sleep takes longer than a character on a busy or virtual machine,
// and the program's "g" or next command comes well within this time.
constexpr std::int64_t kListenNs = 1'000'000;

std::int64_t steadyNow() {
  timespec ts{};
  clock_gettime(CLOCK_MONOTONIC, &ts);
  return static_cast<std::int64_t>(ts.tv_sec) * 1'000'000'000 + ts.tv_nsec;
}

// How long the pseudo-terminal itself takes at least to bring a byte across, each way: measured
// on it, from its own far side, before it is offered to a program.
PtyServer::Crossing measureCrossing(int master, const char* path) {
  PtyServer::Crossing least{kNever, kNever};
  int slave = ::open(path, O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
  if (slave < 0) return {};
  termios t{};
  if (tcgetattr(slave, &t) == 0) {
    cfmakeraw(&t);
    tcsetattr(slave, TCSANOW, &t);
  }
  auto cross = [](int from, int to) {
    std::uint8_t byte = 0x55;
    const std::int64_t start = steadyNow();
    pollfd p{to, POLLIN, 0};
    if (::write(from, &byte, 1) != 1 || ::poll(&p, 1, 100) <= 0) return kNever;
    const std::int64_t took = steadyNow() - start;
    return ::read(to, &byte, 1) == 1 ? took : kNever;
  };
  for (int i = 0; i < 32; ++i) {
    least.toProgram = std::min(least.toProgram, cross(master, slave));
    least.fromProgram = std::min(least.fromProgram, cross(slave, master));
  }
  ::close(slave);
  if (least.toProgram == kNever) least.toProgram = 0;
  if (least.fromProgram == kNever) least.fromProgram = 0;
  return least;
}

timespec timespecOf(std::int64_t ns) {
  return {static_cast<time_t>(ns / 1'000'000'000), static_cast<long>(ns % 1'000'000'000)};
}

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
    {"hangup", [](const SimOptions& o) { return o.hangUpAt.has_value(); },
     "the line of a pseudo-terminal hangs up when kt7-sim ends (kill it)"},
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
    {"readstop", [](const SimOptions& o) { return o.readPauseStops; },
     "stop kt7-sim itself (kill -STOP, kill -CONT)"},
    {"blockerr", [](const SimOptions& o) { return o.blockError.has_value(); },
     "a pseudo-terminal carries no line errors"},
};

}  // namespace

std::string ptyRefusal(const SimOptions& options) {
  for (const PtyLimit& limit : kPtyLimits)
    if (limit.set(options))
      return std::string("simulator option \"") + limit.option +
             "\" cannot be honoured on a pseudo-terminal: " + limit.reason;
  // A chip's own options (at=N/OPTION) are held to the same.
  for (const auto& [chip, item] : options.chipFaults) {
    SimOptions alone;
    std::string ignored;
    if (!parseSimOptions(item, alone, ignored)) continue;
    if (std::string why = ptyRefusal(alone); !why.empty()) return why;
  }
  return {};
}

std::vector<std::string> ptyRefusedOptions() {
  std::vector<std::string> names;
  for (const PtyLimit& limit : kPtyLimits) names.emplace_back(limit.option);
  return names;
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
  // Before any program has it, and before its opens are followed.
  const Crossing crossing = measureCrossing(master, path);
  // The master cannot tell a close followed at once by the next program's open from one
  // session going on; the device's own open and close events can.
  int watch = inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
  if (watch < 0 || inotify_add_watch(watch, path, IN_OPEN | IN_CLOSE) < 0) {
    error = std::string("pseudo-terminal: watching ") + path + ": " + std::strerror(errno);
    if (watch >= 0) ::close(watch);
    ::close(master);
    return nullptr;
  }
  auto server =
      std::unique_ptr<PtyServer>(new PtyServer(options, std::move(*chip), master, watch, path));
  server->crossing_ = crossing;
  return server;
}

PtyServer::PtyServer(const SimOptions& options, Chip chip, int master, int watch, std::string path)
    : options_(options),
      powerUp_(options),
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
  if (breakSocket_ >= 0) {
    ::close(breakSocket_);
    ::unlink(breakPath_.c_str());
  }
}

bool PtyServer::carryBreaksAt(const std::string& path, std::string& error) {
  sockaddr_un address{};
  if (path.empty() || path.size() >= sizeof address.sun_path) {
    error = "break socket: bad path \"" + path + "\"";
    return false;
  }
  address.sun_family = AF_UNIX;
  std::memcpy(address.sun_path, path.c_str(), path.size() + 1);
  int fd = ::socket(AF_UNIX, SOCK_DGRAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
  ::unlink(path.c_str());
  if (fd < 0 || ::bind(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0) {
    error = "break socket " + path + ": " + std::strerror(errno);
    if (fd >= 0) ::close(fd);
    return false;
  }
  breakSocket_ = fd;
  breakPath_ = path;
  return true;
}

void PtyServer::takeBreak() {
  char buffer[16];
  for (;;) {
    const ssize_t n = ::recv(breakSocket_, buffer, sizeof buffer, 0);
    if (n <= 0) return;
    if (holders_ == 0 || buffer[n - 1] != '1') continue;
    // What the program wrote before the break is on the line before it.
    readInput();
    const std::int64_t now = clock_.now();
    while (!in_.empty()) {
      const Arriving byte = in_.front();
      in_.pop_front();
      firmware_->runTimers(byte.at);
      firmware_->receive(byte.byte, byte.at);
    }
    firmware_->lineBreak(std::max(now, inEnd_));
  }
}

void PtyServer::powerUp() {
  out_.clear();
  outEnd_ = 0;
  in_.clear();
  inEnd_ = 0;
  holdFrom_ = holdUntil_ = kNever;
  groupNs_ = 0;
  lastHandOver_ = 0;
  listenUntil_ = 0;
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

void PtyServer::holdDelivery(std::int64_t from, std::int64_t ns, bool /*input*/) {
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

std::int64_t PtyServer::nextWriteAt() const {
  if (out_.empty()) return kNever;
  // A group is complete when as many bytes as it holds have been due in a row, or when the
  // programmer has nothing more to send after its last byte. It is handed over as early as the
  // pseudo-terminal takes at least to bring it (no more than a character time): it reaches the
  // program when it is complete, never before.
  const std::int64_t full =
      out_.front().due + std::min((kGroupBytes - 1) * frameNs(divisor_), kGroupSpanNs);
  const bool more = firmware_->nextTimer() <= out_.back().due;
  return (more ? full : std::min(full, out_.back().due)) - outLead();
}

std::int64_t PtyServer::outLead() const {
  return std::min(frameNs(divisor_), crossing_.toProgram);
}

bool PtyServer::writeDue(std::int64_t now) {
  if (now < nextWriteAt()) return true;
  // The bytes that are complete by the time they get across.
  const std::int64_t begun = now + outLead();
  std::uint8_t bytes[256];
  while (!out_.empty() && out_.front().due <= begun) {
    std::size_t n = 0;
    while (n < sizeof bytes && n < out_.size() && out_[n].due <= begun)
      bytes[n] = out_[n].byte, ++n;
    ssize_t written = ::write(master_, bytes, n);
    if (written < 0 && errno == EAGAIN) return false;  // full: the rest goes when there is room
    // Nobody has the device open (EIO): what was due is lost, as on a line without a receiver.
    out_.erase(out_.begin(), out_.begin() + (written > 0 ? written : static_cast<ssize_t>(n)));
    if (out_.empty()) listenUntil_ = now + kListenNs;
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
    // The bytes reach the programmer at the line's pace, each a character time after the one
    // before. One that finds the line idle was written at least as long ago as the
    // pseudo-terminal takes to bring one: it is in a character time after that.
    const std::int64_t now = clock_.now();
    const std::int64_t frame = frameNs(divisor_);
    for (ssize_t i = 0; i < n; ++i) {
      inEnd_ = std::max(inEnd_, now - std::min(frame, crossing_.fromProgram)) + frame;
      in_.push_back({inEnd_, buffer[i]});
    }
  }
}

void PtyServer::deliverArrived(std::int64_t now) {
  // In time order with the firmware's own actions, each at its own time: those that have
  // arrived, and those still on their way as long as no action of the firmware comes before
  // them (what it does then is the same, and answers as soon as the byte is in).
  while (!in_.empty() && (in_.front().at <= now || in_.front().at < firmware_->nextTimer())) {
    const Arriving byte = in_.front();
    in_.pop_front();
    firmware_->runTimers(byte.at);
    firmware_->receive(byte.byte, byte.at);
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
    if (e.kind == SimEventKind::kAfterAnswer) {
      std::fprintf(commandLog_, "# %ld data bytes after the answer\n", e.value);
      continue;
    }
    if (e.kind != SimEventKind::kCommand) continue;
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
      // What it sent last is still on the line: it reaches this programmer, not the next.
      if ((e->mask & IN_CLOSE) && holders_ > 0 && --holders_ == 0) {
        deliverArrived(kNever);
        logNewCommands();
        endSession();
      }
    }
  }
}

void PtyServer::serve(const std::atomic<bool>& stop, const std::atomic<int>* inserts) {
  prctl(PR_SET_TIMERSLACK, kTimerSlackNs);
  while (!stop.load()) {
    while (inserts != nullptr && inserted_ < inserts->load()) {
      std::string error;
      if (firmware_) firmware_->newChip();
      if (!insertChip(powerUp_, ++inserted_, options_, chip_, error))
        std::fprintf(stderr, "kt7-sim: %s\n", error.c_str());
      if (commandLog_ != nullptr) {
        std::fprintf(commandLog_, "insert %d\n", inserted_);
        std::fflush(commandLog_);
      }
    }
    std::int64_t now = clock_.now();
    deliverArrived(now);
    firmware_->runTimers(now);
    logNewCommands();
    bool room = writeDue(now);
    // Woken in time for the firmware's next action, the next group of its bytes and the last
    // byte on its way to it. A full pseudo-terminal wakes the wait itself when it has room again.
    const std::int64_t writeAt = room ? nextWriteAt() : kNever;
    std::int64_t next = std::min(firmware_->nextTimer(), writeAt);
    if (!in_.empty()) next = std::min(next, in_.back().at);
    // A wait ends later than asked, by tens of microseconds on a virtual machine: the wait for
    // the next group ends half as much again early and the rest is spun, so that the bytes
    // reach the program when they are complete, as from a UART.
    const std::int64_t wakeAt = next == writeAt ? next - (lateNs_ + lateNs_ / 2) : next;
    // Listening for the answer to a burst just sent: a look, not a wait.
    const bool listening =
        holders_ > 0 && room && out_.empty() && in_.empty() && now < listenUntil_;
    const timespec timeout =
        listening ? timespec{0, 0}
                  : timespecOf(std::clamp<std::int64_t>(wakeAt - now, 0, kPollLimitNs));
    // Without a program on the device the master reports a hang-up at once: it is looked at
    // only while one holds the device.
    pollfd p[3] = {
        {watch_, POLLIN, 0},
        {holders_ > 0 ? master_ : -1, static_cast<short>(POLLIN | (room ? 0 : POLLOUT)), 0},
        {breakSocket_, POLLIN, 0}};
    int ready = ::ppoll(p, 3, &timeout, nullptr);
    if (ready < 0 && errno != EINTR) return;
    if (ready == 0 && !listening) {
      const std::int64_t woke = clock_.now();
      if (wakeAt > now)
        lateNs_ = (7 * lateNs_ + std::clamp<std::int64_t>(woke - wakeAt, 0, kMaxSpinNs)) / 8;
      if (writeAt != kNever && woke < writeAt && writeAt - woke <= kMaxSpinNs)
        while (clock_.now() < writeAt) {
        }
    }
    if (ready <= 0) continue;
    // Opens and closes first, so that a newcomer's first bytes reach its own session.
    if (p[0].revents & POLLIN) followOpens();
    if (holders_ > 0 && (p[1].revents & POLLIN)) readInput();
    if (p[2].revents & POLLIN) takeBreak();
  }
  if (holders_ > 0) endSession();
}

}  // namespace kt7::sim
