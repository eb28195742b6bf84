#include "platform/termios_line.h"

#include <fcntl.h>
#include <linux/major.h>
#include <linux/serial.h>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace kt7::platform {
namespace {

// A few bytes in the kernel's queue keep the line busy; more would let a stream run on after
// the programmer has said stop.
constexpr int kOutputQueueLimit = 8;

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

std::unique_ptr<TermiosLine> TermiosLine::openDevice(const std::string& path, std::string& error,
                                                     CarrierMode carrier) {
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
  auto line = std::unique_ptr<TermiosLine>(new TermiosLine(fd, carrier));
  // A real serial device is also closed to other openers (root excepted) for the time of the
  // run. The kernel forgets the flag at the device's last close, so a crash cannot leave it set.
  if (!isPseudoTerminal(fd)) line->exclusive_ = ioctl(fd, TIOCEXCL) == 0;
  return line;
}

TermiosLine::~TermiosLine() {
  if (exclusive_) ioctl(fd_, TIOCNXCL);
  ::close(fd_);
}

void TermiosLine::open(std::uint16_t divisor) {
  termios t{};
  tcgetattr(fd_, &t);
  cfmakeraw(&t);
  t.c_cflag &= ~(CSIZE | PARENB | CSTOPB | CRTSCTS);
  t.c_cflag |= CS8 | CREAD | CLOCAL;
  t.c_cc[VMIN] = 0;
  t.c_cc[VTIME] = 0;
  cfsetispeed(&t, speedOf(divisor));
  cfsetospeed(&t, speedOf(divisor));
  tcsetattr(fd_, TCSANOW, &t);
  setDtr(true);
  setRts(true);
  clearLineErrors();
}

void TermiosLine::close() {
  setDtr(false);
  setRts(false);
}

void TermiosLine::setDivisor(std::uint16_t divisor) {
  termios t{};
  tcgetattr(fd_, &t);
  cfsetispeed(&t, speedOf(divisor));
  cfsetospeed(&t, speedOf(divisor));
  // Bytes already received stay; the speed changes for what comes next.
  tcsetattr(fd_, TCSANOW, &t);
}

bool TermiosLine::transmitHoldingEmpty() {
  int queued = 0;
  if (ioctl(fd_, TIOCOUTQ, &queued) != 0) return true;
  return queued < kOutputQueueLimit;
}

bool TermiosLine::transmitterEmpty() {
  int queued = 0;
  if (ioctl(fd_, TIOCOUTQ, &queued) == 0 && queued > 0) return false;
  unsigned int lsr = 0;
  if (ioctl(fd_, TIOCSERGETLSR, &lsr) == 0) return (lsr & TIOCSER_TEMT) != 0;
  return true;
}

void TermiosLine::transmit(std::uint8_t byte) {
  // The caller has seen room in the queue; a full queue would drop the byte, as a UART
  // written over its holding register would.
  [[maybe_unused]] ssize_t n = ::write(fd_, &byte, 1);
}

int TermiosLine::receive(std::uint8_t* buffer, int capacity) {
  if (capacity <= 0) return 0;
  ssize_t n = ::read(fd_, buffer, static_cast<size_t>(capacity));
  return n > 0 ? static_cast<int>(n) : 0;
}

bool TermiosLine::modemBit(int bit) {
  std::optional<int> status;
  if (hasModemLines_) {
    int lines = 0;
    if (ioctl(fd_, TIOCMGET, &lines) == 0)
      status = lines;
    else
      hasModemLines_ = false;  // a pseudo-terminal or an adapter without them: never asked again
  }
  return modemLineSeen(status, bit, carrier_);
}

void TermiosLine::setModemBit(int bit, bool on) {
  if (!hasModemLines_) return;
  if (ioctl(fd_, on ? TIOCMBIS : TIOCMBIC, &bit) != 0) hasModemLines_ = false;
}

bool TermiosLine::carrierDetect() {
  return modemBit(TIOCM_CAR);
}
bool TermiosLine::clearToSend() {
  return modemBit(TIOCM_CTS);
}
void TermiosLine::setDtr(bool on) {
  setModemBit(TIOCM_DTR, on);
}
void TermiosLine::setRts(bool on) {
  setModemBit(TIOCM_RTS, on);
}

void TermiosLine::setBreak(bool on) {
  ioctl(fd_, on ? TIOCSBRK : TIOCCBRK, 0);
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
