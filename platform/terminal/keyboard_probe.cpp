#include "platform/terminal/keyboard_probe.h"

#include <time.h>

#include <string>

#include "platform/terminal/tty_io.h"

namespace kt7::platform {
namespace {
std::int64_t monotonicMs() {
  timespec ts{};
  clock_gettime(CLOCK_MONOTONIC, &ts);
  return static_cast<std::int64_t>(ts.tv_sec) * 1000 + ts.tv_nsec / 1'000'000;
}
}  // namespace

KeyboardProbe probeKeyboard(int keyboardFd, int writeFd, bool linuxConsole, int timeoutMs) {
  KeyboardProbe probe;
  if (linuxConsole) {
    probe.mode = ShiftMode::kLinuxConsole;
    return probe;
  }
  writeAll(writeFd, "\x1b[?u\x1b[c");
  bool kitty = false;
  std::int64_t deadline = monotonicMs() + timeoutMs;
  for (;;) {
    std::string bytes;
    bool open = readAvailable(keyboardFd, bytes);
    probe.parser.feed(bytes);
    bool answered = false;
    while (probe.parser.hasEvent()) {
      KeyEvent event = probe.parser.takeEvent();
      if (event.kind == KeyEvent::Kind::kKittyFlags)
        kitty = true;
      else if (event.kind == KeyEvent::Kind::kDeviceAttributes)
        answered = true;
      else
        probe.early.push_back(event);
    }
    std::int64_t left = deadline - monotonicMs();
    if (answered || !open || left <= 0) break;
    waitReadable(keyboardFd, static_cast<int>(left));
  }
  probe.mode = kitty ? ShiftMode::kKitty : ShiftMode::kModifyOtherKeys;
  return probe;
}

const char* keyboardModeOn(ShiftMode mode) {
  switch (mode) {
    case ShiftMode::kKitty:
      // Disambiguate, report event types, all keys as escape codes, with their text.
      return "\x1b[>27u";
    case ShiftMode::kModifyOtherKeys:
      return "\x1b[>4;1m";
    default:
      return "";
  }
}

const char* keyboardModeOff(ShiftMode mode) {
  switch (mode) {
    case ShiftMode::kKitty:
      return "\x1b[<u";
    case ShiftMode::kModifyOtherKeys:
      return "\x1b[>4m";
    default:
      return "";
  }
}

}  // namespace kt7::platform
