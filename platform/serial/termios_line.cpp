#include "platform/serial/termios_line.h"

#include <fcntl.h>
#include <linux/major.h>
#include <linux/serial.h>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/un.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <ctime>
#include <limits>

namespace kt7::platform {
namespace {

// The bytes queued at most, and how few are left when a waiting sender is woken to refill the
// queue in one go. On a line that reports its modem lines the programmer paces the sender with
// clear-to-send, which takes effect only behind what is queued: no more than a UART's transmit
// FIFO, woken with four characters' time to spare. A line without them (a pseudo-terminal, an
// adapter that cannot tell) has no such pacing, and only the programmer's refusal stops a
// stream, the bytes still queued going out as from a USB adapter's own buffer: a queue of 128
// wakes the sender once every 112 bytes (each wake-up costs far more than the bytes) with 1.4 ms
// to spare at 115,200 bits per second, which also keeps the line busy on a loaded machine.
constexpr int kPacedQueueLimit = 16;
constexpr int kPacedQueueLow = 4;
constexpr int kUnpacedQueueLimit = 128;
constexpr int kUnpacedQueueLow = 16;
// Carrier detect and clear-to-send are read once for all the looks of one pass.
constexpr std::int64_t kModemCacheNs = 20'000;
// While clear-to-send is low nothing announces its rise: it is looked at again this soon
// (about a character at 115,200 bits per second).
constexpr std::int64_t kCtsLookNs = 100'000;
// Looks at the input closer together than this (a sender refilling its queue makes one a byte)
// find nothing the first did not: a fraction of a character, the least of delays.
constexpr std::int64_t kReadGapNs = 20'000;
// A byte the kernel refused (its queue is full because the far end does not read) is offered
// again this soon: the full queue holds far more than this time's worth of the line.
constexpr std::int64_t kHeldRetryNs = 2'000'000;
constexpr std::int64_t kNever = std::numeric_limits<std::int64_t>::min() / 2;

std::int64_t characterNsOf(std::uint16_t divisor) {
  // Ten bits a character at 115,200 / divisor bits per second.
  return 10 * 1'000'000'000LL * (divisor ? divisor : 12) / 115200;
}

speed_t speedOf(std::uint16_t divisor) {
  switch (divisor) {
    case 1:
      return B115200;
    case 2:
      return B57600;
    case 3:
      return B38400;
    case 6:
      return B19200;
    case 12:
      return B9600;
    case 24:
      return B4800;
    default:
      return B9600;
  }
}

// The far side of a pseudo-terminal: on one, TIOCEXCL would outlive the program (the tty stays
// while its master is open) and leave the line unopenable.
bool isPseudoTerminal(int fd) {
  struct stat st {};
  if (fstat(fd, &st) != 0 || !S_ISCHR(st.st_mode)) return false;
  unsigned major = ::major(st.st_rdev);
  return (major >= UNIX98_PTY_SLAVE_MAJOR &&
          major < UNIX98_PTY_SLAVE_MAJOR + UNIX98_PTY_MAJOR_COUNT) ||
         major == PTY_SLAVE_MAJOR;
}

}  // namespace

CarrierMode carrierModeOf(const std::optional<std::string>& setting) {
  return setting == "ignore" ? CarrierMode::kAlwaysPresent : CarrierMode::kAsReported;
}

bool modemLineSeen(std::optional<int> status, int bit, CarrierMode carrier) {
  if (!status) return true;
  if (bit == TIOCM_CAR && carrier == CarrierMode::kAlwaysPresent) return true;
  return (*status & bit) != 0;
}

TermiosLine::TermiosLine(int fd, CarrierMode carrier, Clock* clock)
    : fd_(fd),
      carrier_(carrier),
      clock_(clock && !clock->isVirtual() ? clock : nullptr),
      pseudoTerminal_(isPseudoTerminal(fd)),
      characterNs_(characterNsOf(12)),
      modemReadAt_(kNever),
      lastReceive_(kNever),
      lastEmptyRead_(kNever) {
  if (clock_) clock_->addEventSource(*this);
}

std::unique_ptr<TermiosLine> TermiosLine::openDevice(const std::string& path, std::string& error,
                                                     CarrierMode carrier, Clock* clock,
                                                     const std::string& breakSocket) {
  int fd = ::open(path.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) {
    error = path + ": " + std::strerror(errno);
    return nullptr;
  }
  if (!isatty(fd)) {
    ::close(fd);
    error = path + ": not a terminal device";
    return nullptr;
  }
  // One program per line: a second one (or an orphan of the first) must not greet and reset a
  // programmer that another is using. The lock is advisory and holds for root too; it goes with
  // the descriptor, however the program ends.
  if (flock(fd, LOCK_EX | LOCK_NB) != 0) {
    int reason = errno;
    ::close(fd);
    error = path + ": " +
            (reason == EWOULDBLOCK ? "the line is in use by another program"
                                   : std::string(std::strerror(reason)));
    return nullptr;
  }
  auto line = std::unique_ptr<TermiosLine>(new TermiosLine(fd, carrier, clock));
  // A real serial device is also closed to other openers (root excepted) for the time of the
  // run. The kernel forgets the flag at the device's last close, so a crash cannot leave it set.
  if (!line->pseudoTerminal_) {
    line->exclusive_ = ioctl(fd, TIOCEXCL) == 0;
    line->askLowLatency();
  }
  sockaddr_un address{};
  if (line->pseudoTerminal_ && !breakSocket.empty() &&
      breakSocket.size() < sizeof address.sun_path) {
    address.sun_family = AF_UNIX;
    std::memcpy(address.sun_path, breakSocket.c_str(), breakSocket.size() + 1);
    int channel = ::socket(AF_UNIX, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    if (channel >= 0 &&
        ::connect(channel, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0)
      line->breakChannel_ = channel;
    else if (channel >= 0)
      ::close(channel);
  }
  return line;
}

TermiosLine::~TermiosLine() {
  if (clock_) clock_->removeEventSource(*this);
  writeHeld();
  if (breakChannel_ >= 0) ::close(breakChannel_);
  if (lowLatencySet_) {
    serial_struct serial{};
    if (ioctl(fd_, TIOCGSERIAL, &serial) == 0) {
      serial.flags &= ~ASYNC_LOW_LATENCY;
      ioctl(fd_, TIOCSSERIAL, &serial);
    }
  }
  if (exclusive_) ioctl(fd_, TIOCNXCL);
  ::close(fd_);
}

void TermiosLine::askLowLatency() {
  // A block read allows a few milliseconds between bytes; a USB adapter's latency timer (16 ms
  // by default) would hold the end of every block longer than that. Drivers that cannot say
  // refuse the request, and the line works as it is.
  serial_struct serial{};
  if (ioctl(fd_, TIOCGSERIAL, &serial) != 0 || (serial.flags & ASYNC_LOW_LATENCY)) return;
  serial.flags |= ASYNC_LOW_LATENCY;
  lowLatencySet_ = ioctl(fd_, TIOCSSERIAL, &serial) == 0;
}

void TermiosLine::hangUp() {
  // Nothing more can go: what is held is lost with the line.
  hungUp_ = true;
  held_.clear();
  waitingForCts_ = false;
}

bool TermiosLine::writeHeld() {
  if (hungUp_) return false;
  while (!held_.empty()) {
    ssize_t n = ::write(fd_, held_.data(), held_.size());
    if (n > 0) {
      held_.erase(0, static_cast<std::size_t>(n));
      continue;
    }
    if (n < 0 && (errno == EAGAIN || errno == EINTR)) {
      refused_ = true;
      heldRetryAt_ = now() + kHeldRetryNs;
      return false;
    }
    // EIO and its kind, or a write that takes nothing without saying why: the line is gone.
    hangUp();
    return false;
  }
  refused_ = false;
  return true;
}

void TermiosLine::beforeWait() {
  if (!held_.empty()) writeHeld();
}

std::int64_t TermiosLine::now() const {
  if (clock_) return lastNow_ = clock_->now();
  timespec ts{};
  clock_gettime(CLOCK_MONOTONIC, &ts);
  return lastNow_ = static_cast<std::int64_t>(ts.tv_sec) * 1'000'000'000 + ts.tv_nsec;
}

int TermiosLine::queueLimit() const {
  return hasModemLines_ ? kPacedQueueLimit : kUnpacedQueueLimit;
}

int TermiosLine::queueLow() const {
  return hasModemLines_ ? kPacedQueueLow : kUnpacedQueueLow;
}

int TermiosLine::queued() {
  std::int64_t t = now();
  int paced = sentBy_ > t ? static_cast<int>((sentBy_ - t + characterNs_ - 1) / characterNs_) : 0;
  // Held bytes are in the pace from when they were sent; refused ones stay queued beyond it.
  paced = std::max(paced, static_cast<int>(held_.size()));
  // A pseudo-terminal's count is always 0.
  if (pseudoTerminal_) return paced;
  int kernel = 0;
  if (ioctl(fd_, TIOCOUTQ, &kernel) != 0 || kernel <= paced) return paced;
  // The device is behind the line's pace (a speed it does not keep, flow control): its count
  // is the one to wait for.
  sentBy_ = t + kernel * characterNs_;
  return kernel;
}

std::int64_t TermiosLine::nextEventAt() const {
  std::int64_t t = now();
  std::int64_t next = kNoEvent;
  // The queue running low matters to a sender waiting for room, its end to a wait for the
  // transmitter to empty; a loop that only reads is not woken for either.
  if (waitingForRoom_ && sentBy_ - queueLow() * characterNs_ > t)
    next = sentBy_ - queueLow() * characterNs_;
  if (waitingForEmpty_ && sentBy_ > t) next = std::min(next, sentBy_);
  if (waitingForCts_) next = std::min(next, std::max(t, modemReadAt_ + kCtsLookNs));
  if (refused_) next = std::min(next, std::max(t, heldRetryAt_));
  return next;
}

int TermiosLine::readableDescriptor(std::int64_t since) const {
  // A line that has hung up reads as ready for ever: nothing is to be waited for there.
  return lastReceive_ >= since && !hungUp_ ? fd_ : -1;
}

void TermiosLine::open(std::uint16_t divisor) {
  termios t{};
  tcgetattr(fd_, &t);
  cfmakeraw(&t);
  t.c_cflag &= ~(CSIZE | PARENB | CSTOPB | CRTSCTS);
  t.c_cflag |= CS8 | CREAD | CLOCAL;
  // With the descriptor non-blocking, "nothing yet" is then EAGAIN and end of file a hang-up.
  t.c_cc[VMIN] = 1;
  t.c_cc[VTIME] = 0;
  cfsetispeed(&t, speedOf(divisor));
  cfsetospeed(&t, speedOf(divisor));
  tcsetattr(fd_, TCSANOW, &t);
  characterNs_ = characterNsOf(divisor);
  setDtr(true);
  setRts(true);
  clearLineErrors();
}

void TermiosLine::close() {
  writeHeld();
  setDtr(false);
  setRts(false);
}

void TermiosLine::setDivisor(std::uint16_t divisor) {
  // What was sent goes at the speed it was sent at.
  writeHeld();
  termios t{};
  tcgetattr(fd_, &t);
  cfsetispeed(&t, speedOf(divisor));
  cfsetospeed(&t, speedOf(divisor));
  // Bytes already received stay; the speed changes for what comes next.
  tcsetattr(fd_, TCSANOW, &t);
  characterNs_ = characterNsOf(divisor);
}

bool TermiosLine::transmitHoldingEmpty() {
  const bool room = !hungUp_ && !(refused_ && !writeHeld()) && queued() < queueLimit();
  waitingForRoom_ = !room;
  return room;
}

bool TermiosLine::transmitterEmpty() {
  const bool empty = lastCharacterOut();
  waitingForEmpty_ = !empty;
  return empty;
}

bool TermiosLine::lastCharacterOut() {
  // A line that has gone sends nothing more: there is nothing to wait for.
  if (hungUp_) return true;
  // Held bytes go when the clock waits, refused ones as soon as the device takes them.
  if (refused_) writeHeld();
  if (!held_.empty() || queued() > 0) return false;
  unsigned int lsr = 0;
  if (!hasLineStatus_ || ioctl(fd_, TIOCSERGETLSR, &lsr) != 0) {
    hasLineStatus_ = false;
    return true;
  }
  if (lsr & TIOCSER_TEMT) return true;
  // The last character is still being shifted out: done within a character time, when the
  // clock's wait looks again.
  sentBy_ = now() + characterNs_;
  return false;
}

void TermiosLine::transmit(std::uint8_t byte) {
  if (hungUp_) return;
  // The look that found room was a moment ago: its time will do.
  const bool lineIdle = held_.empty() && sentBy_ <= lastNow_;
  // Held until the kernel takes it; the holding register reads as full while it refuses them.
  held_ += static_cast<char>(byte);
  sentBy_ = std::max(sentBy_, lastNow_) + characterNs_;
  // On a clock whose waits hand them over, the bytes sent while others are on their way go to
  // the device in one write before the program waits: a write costs the program far more than
  // the byte. One that finds the line idle goes at once (a block's "g", a command's first
  // character): what answers it may begin the sooner.
  if (!clock_ || refused_ || lineIdle || held_.size() >= static_cast<std::size_t>(queueLimit()))
    writeHeld();
}

int TermiosLine::receive(std::uint8_t* buffer, int capacity) {
  std::int64_t t = now();
  lastReceive_ = t;
  if (hungUp_ || capacity <= 0 || t - lastEmptyRead_ < kReadGapNs) return 0;
  ssize_t n = ::read(fd_, buffer, static_cast<size_t>(capacity));
  if (n > 0) return static_cast<int>(n);
  lastEmptyRead_ = t;
  // End of file or EIO: the far end has closed, the adapter has gone.
  if (n == 0 || (errno != EAGAIN && errno != EINTR)) hangUp();
  return 0;
}

bool TermiosLine::modemBit(int bit) {
  std::optional<int> status;
  if (hasModemLines_) {
    std::int64_t t = now();
    if (t - modemReadAt_ < kModemCacheNs) {
      status = modemStatus_;
    } else if (ioctl(fd_, TIOCMGET, &modemStatus_) == 0) {
      modemReadAt_ = t;
      status = modemStatus_;
    } else if (errno == EIO) {
      hangUp();
    } else {
      hasModemLines_ = false;  // a pseudo-terminal or an adapter without them: never asked again
    }
  }
  return modemLineSeen(status, bit, carrier_);
}

void TermiosLine::setModemBit(int bit, bool on) {
  if (!hasModemLines_) return;
  if (ioctl(fd_, on ? TIOCMBIS : TIOCMBIC, &bit) != 0) hasModemLines_ = false;
  modemReadAt_ = kNever;
}

bool TermiosLine::carrierDetect() {
  return modemBit(TIOCM_CAR) && !hungUp_;
}
bool TermiosLine::clearToSend() {
  bool clear = modemBit(TIOCM_CTS) && !hungUp_;
  waitingForCts_ = !clear;
  return clear;
}
void TermiosLine::setDtr(bool on) {
  setModemBit(TIOCM_DTR, on);
}
void TermiosLine::setRts(bool on) {
  setModemBit(TIOCM_RTS, on);
}

void TermiosLine::setBreak(bool on) {
  writeHeld();
  ioctl(fd_, on ? TIOCSBRK : TIOCCBRK, 0);
  // After the bytes written before it, which the far end reads first.
  if (breakChannel_ >= 0) ::send(breakChannel_, on ? "1" : "0", 1, MSG_NOSIGNAL);
}

void TermiosLine::discardOutput() {
  // The held bytes never reached the device; the kernel's queue drops what it has not sent.
  // The bytes a UART's FIFO or a USB adapter's own buffer already hold still go.
  held_.clear();
  refused_ = false;
  tcflush(fd_, TCOFLUSH);
  sentBy_ = std::min(sentBy_, now());
}

void TermiosLine::readCounters(int& frame, int& overrun, int& parity) {
  frame = overrun = parity = 0;
  if (!hasCounters_) return;
  serial_icounter_struct counters{};
  if (ioctl(fd_, TIOCGICOUNT, &counters) != 0) {
    hasCounters_ = false;
    return;
  }
  frame = counters.frame;
  overrun = counters.overrun + counters.buf_overrun;
  parity = counters.parity;
}

std::uint8_t TermiosLine::lineErrors() {
  int frame, overrun, parity;
  readCounters(frame, overrun, parity);
  std::uint8_t bits = 0;
  if (overrun != overrunBase_) bits |= 0x02;
  if (parity != parityBase_) bits |= 0x04;
  if (frame != frameBase_) bits |= 0x08;
  return bits;
}

void TermiosLine::clearLineErrors() {
  readCounters(frameBase_, overrunBase_, parityBase_);
}

}  // namespace kt7::platform
