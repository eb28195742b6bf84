#pragma once
// Where the shift flags come from on a terminal, and the keys on their way into the console.
// A PC reports Shift held on its own; a terminal does so only in some modes, chosen at start-up.
#include <cstdint>
#include <deque>

#include "platform/console/console.h"
#include "platform/terminal/key_parser.h"

namespace kt7::platform {

enum class ShiftMode : std::uint8_t {
  kLinuxConsole,     // the kernel's shift state, polled while waiting for keys
  kKitty,            // the kitty keyboard protocol reports Shift's own press and release
  kModifyOtherKeys,  // Shift+Enter as one sequence; F12 stands in for holding Shift
  kNoKeyboard,       // no keys come from the terminal
};

// One line for the help text: how Shift is read in this mode.
const char* shiftModeName(ShiftMode mode);

class ShiftTracker {
 public:
  explicit ShiftTracker(ShiftMode mode) : mode_(mode) {}

  // A parsed key or Shift event; replies to queries are ignored.
  void take(const KeyEvent& event);
  // The Shift keys the Linux console reports now, as BIOS flags.
  void setPolledShift(std::uint8_t flags) { polled_ = flags; }
  // Moves waiting keys into the console and sets its shift flags. A Shift+Enter that came as one
  // sequence raises the left-shift flag first and holds the Enter back until the program has read
  // the flags (or, if it waits for a key without looking at them, `kHoldLimitNs` at most); the
  // flag drops once the program has taken the Enter. `now` is monotonic time in nanoseconds.
  void deliver(Console& console, std::int64_t now);

  static constexpr std::int64_t kHoldLimitNs = 250'000'000;

  ShiftMode mode() const { return mode_; }
  // A Shift+Enter waits for the program to read the shift flags.
  bool holdingEnter() const { return hold_ == Hold::kRaised; }

 private:
  struct Pending {
    std::uint16_t code;
    bool shiftEnter;
  };
  enum class Hold : std::uint8_t { kNone, kRaised, kDelivered };
  std::uint8_t realFlags() const;

  ShiftMode mode_;
  std::deque<Pending> keys_;
  std::uint8_t held_ = 0;    // kitty: Shift keys down
  std::uint8_t polled_ = 0;  // Linux console
  bool f12_ = false;
  Hold hold_ = Hold::kNone;
  std::uint64_t readsMark_ = 0;
  std::int64_t raisedAt_ = 0;
};

}  // namespace kt7::platform
