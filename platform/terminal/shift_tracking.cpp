#include "platform/terminal/shift_tracking.h"

#include "platform/console/key_codes.h"

namespace kt7::platform {

const char* shiftModeName(ShiftMode mode) {
  switch (mode) {
    case ShiftMode::kLinuxConsole:
      return "Linux console: Shift is read from the kernel";
    case ShiftMode::kKitty:
      return "kitty keyboard protocol: the terminal reports Shift";
    case ShiftMode::kModifyOtherKeys:
      return "F12 stands in for holding Shift (until F12 or Esc); Shift+Enter works";
    case ShiftMode::kNoKeyboard:
      return "no keyboard";
  }
  return "";
}

std::uint8_t ShiftTracker::realFlags() const {
  return static_cast<std::uint8_t>(held_ | polled_ | (f12_ ? kLeftShift : 0));
}

void ShiftTracker::take(const KeyEvent& event) {
  if (event.kind == KeyEvent::Kind::kShiftKey) {
    // Only the press and release say whether Shift is down: terminals disagree on the
    // modifier bits of Shift's own events.
    if (mode_ != ShiftMode::kKitty) return;
    if (event.action == KeyEvent::Action::kRelease)
      held_ = static_cast<std::uint8_t>(held_ & ~event.code);
    else
      held_ = static_cast<std::uint8_t>(held_ | event.code);
    return;
  }
  if (event.kind != KeyEvent::Kind::kKey || event.action == KeyEvent::Action::kRelease) return;

  // A key that comes without Shift means no Shift key is down, even if its release was lost
  // (the window lost the focus while it was held). A Shift stuck on would turn every Enter in
  // the main menu into a run without questions.
  if (mode_ == ShiftMode::kKitty && !event.shifted) held_ = 0;

  std::uint16_t code = event.code;
  if (mode_ == ShiftMode::kModifyOtherKeys) {
    if (code == kKeyF12 || code == kKeyShiftF12) {
      f12_ = !f12_;
      return;
    }
    if (f12_ && code == kKeyEsc) {
      f12_ = false;
      return;
    }
  }
  // The Linux console sends a plain Tab with Shift; the PC gives Shift+Tab its own code.
  if (mode_ == ShiftMode::kLinuxConsole && code == kKeyTab && polled_) code = kKeyShiftTab;
  keys_.push_back({code, event.shifted && code == kKeyEnter});
}

void ShiftTracker::deliver(Console& console, std::int64_t now) {
  for (;;) {
    if (hold_ == Hold::kRaised) {
      if (console.shiftReads() <= readsMark_ && now - raisedAt_ < kHoldLimitNs) break;
      console.pushKey(keys_.front().code);
      hold_ = Hold::kDelivered;
      break;
    }
    if (hold_ == Hold::kDelivered) {
      if (console.hasQueuedKey()) break;
      hold_ = Hold::kNone;
      keys_.pop_front();
      continue;
    }
    if (keys_.empty()) break;
    const Pending& next = keys_.front();
    if (next.shiftEnter && realFlags() == 0) {
      // Earlier keys go first, so that an empty queue afterwards means this one was taken.
      if (console.hasQueuedKey()) break;
      hold_ = Hold::kRaised;
      readsMark_ = console.shiftReads();
      raisedAt_ = now;
      break;
    }
    console.pushKey(next.code);
    keys_.pop_front();
  }
  console.setShift(
      static_cast<std::uint8_t>(realFlags() | (hold_ != Hold::kNone ? kLeftShift : 0)));
}

}  // namespace kt7::platform
