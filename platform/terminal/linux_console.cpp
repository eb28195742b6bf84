#include "platform/terminal/linux_console.h"

#include <linux/kd.h>
#include <sys/ioctl.h>

#include "platform/console/console.h"

namespace kt7::platform {
namespace {
// The kernel's shift state bits (linux/keyboard.h).
constexpr std::uint8_t kKernelShift = 1 << 0;
constexpr std::uint8_t kKernelShiftLeft = 1 << 4;
constexpr std::uint8_t kKernelShiftRight = 1 << 5;
constexpr char kGetShiftState = 6;
// The frequency of the timer that drives the PC speaker.
constexpr int kTimerHz = 1'193'180;
}  // namespace

std::optional<std::uint8_t> linuxShiftState(int fd) {
  char arg = kGetShiftState;
  if (ioctl(fd, TIOCLINUX, &arg) != 0) return std::nullopt;
  return static_cast<std::uint8_t>(arg);
}

bool isLinuxConsole(int fd) {
  return linuxShiftState(fd).has_value();
}

std::uint8_t biosShiftFlags(std::uint8_t kernelState) {
  std::uint8_t flags = 0;
  if (kernelState & kKernelShiftLeft) flags |= kLeftShift;
  if (kernelState & kKernelShiftRight) flags |= kRightShift;
  if (flags == 0 && (kernelState & kKernelShift)) flags = kLeftShift;
  return flags;
}

bool linuxTone(int fd, int hertz) {
  unsigned long divisor = hertz > 0 ? static_cast<unsigned long>(kTimerHz / hertz) : 0;
  return ioctl(fd, KIOCSOUND, divisor) == 0;
}

}  // namespace kt7::platform
