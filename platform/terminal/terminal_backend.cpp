#include "platform/terminal/terminal_backend.h"

#include <algorithm>
#include <csignal>

#include "platform/console/key_codes.h"
#include "platform/signals.h"
#include "platform/terminal/linux_console.h"
#include "platform/terminal/tty_io.h"
#include "platform/unwind.h"

namespace kt7::platform {
namespace {
// The Linux console's Shift is only seen when asked; a few dozen times a second while waiting.
constexpr int kShiftPollMs = 20;
// A wait wakes at least this often, whatever it waits for.
constexpr int kLongestWaitMs = 1000;
}  // namespace

TerminalBackend::TerminalBackend(Setup setup, KeyParser parser, const std::vector<KeyEvent>& early)
    : setup_(std::move(setup)), parser_(std::move(parser)), tracker_(setup_.mode) {
  for (const KeyEvent& event : early) tracker_.take(event);
  lastByteAt_ = setup_.now();
}

void TerminalBackend::readKeys() {
  if (setup_.keyboardFd < 0) return;
  // The window first: keys read while the notice covers the screen are discarded.
  if (setup_.screenFd >= 0) checkWindow();
  std::string bytes;
  if (!keyboardClosed_ && !readAvailable(setup_.keyboardFd, bytes)) keyboardClosed_ = true;
  std::int64_t now = setup_.now();
  if (!bytes.empty()) {
    parser_.feed(bytes);
    lastByteAt_ = now;
  } else if (parser_.pending() && now - lastByteAt_ >= kEscTimeoutNs) {
    parser_.timeOut();
  }
  while (parser_.hasEvent()) {
    KeyEvent event = parser_.takeEvent();
    bool key = event.kind == KeyEvent::Kind::kKey;
    // Ctrl+C ends the program as it would without the kitty protocol, notice or not.
    if (key && event.code == kKeyCtrlC && event.action != KeyEvent::Action::kRelease)
      std::raise(SIGINT);
    // A key the operator cannot see the effect of could start anything unseen. The terminal's
    // answers and the Shift keys' own state, which is not an action, still count.
    if (key && tooSmall_) continue;
    tracker_.take(event);
  }
}

void TerminalBackend::pump(Console& console) {
  throwIfTerminated();
  // Shift first: it went down before the key that is read with it.
  if (tracker_.mode() == ShiftMode::kLinuxConsole && setup_.linuxShift) {
    if (auto state = setup_.linuxShift()) tracker_.setPolledShift(biosShiftFlags(*state));
  }
  readKeys();
  tracker_.deliver(console, setup_.now());
  throwIfTerminated();
}

void TerminalBackend::wait(Console& console) {
  throwIfTerminated();
  if (setup_.keyboardFd < 0 || keyboardClosed_) throw InputExhausted{};
  int timeoutMs = kLongestWaitMs;
  if (parser_.pending()) {
    std::int64_t left = lastByteAt_ + kEscTimeoutNs - setup_.now();
    timeoutMs = static_cast<int>(std::clamp<std::int64_t>(left / 1'000'000 + 1, 0, timeoutMs));
  }
  if (tracker_.mode() == ShiftMode::kLinuxConsole) timeoutMs = std::min(timeoutMs, kShiftPollMs);
  // A Shift+Enter held back must reach the program even if it never looks at the flags.
  if (tracker_.holdingEnter()) timeoutMs = std::min(timeoutMs, kShiftPollMs);
  waitReadable(setup_.keyboardFd, timeoutMs);
  pump(console);
}

void TerminalBackend::checkWindow() {
  bool changed = takeWindowChange();
  if (sizeKnown_ && !changed) return;
  sizeKnown_ = true;
  int columns = 0, rows = 0;
  bool wasSmall = tooSmall_;
  tooSmall_ = windowSize(setup_.screenFd, columns, rows) && (columns < kColumns || rows < kRows);
  if (tooSmall_) {
    // Shown again after every change: the size in it changes too.
    writeAll(setup_.screenFd, smallWindowNotice(columns, rows));
  }
  // A terminal may reflow or clear on a resize: the screen is sent whole again.
  if (changed || wasSmall) renderer_.invalidate();
}

void TerminalBackend::present(Console& console) {
  if (setup_.screenFd < 0) return;
  checkWindow();
  if (tooSmall_) return;
  std::string out = renderer_.render(console);
  writeAll(setup_.screenFd, out);
}

void TerminalBackend::idle(Console& console) {
  pump(console);
  present(console);
}

}  // namespace kt7::platform
