#pragma once
// The test backend of the console: the operator's keys and shift changes as a script. An event
// without a delay happens when the program next waits for input; an event with a delay happens
// that long after the event before it, whether or not the program waits. When the program waits
// and the script has nothing left, the run ends (InputExhausted). For tests, fuzz targets and
// benchmarks; the program never links it.
#include <cstdint>
#include <deque>
#include <functional>
#include <string_view>

#include "platform/console/console.h"
#include "platform/console/key_codes.h"  // the names of the keys a script gives
#include "platform/time/clock.h"

namespace kt7::platform {

class ScriptedInput final : public ConsoleBackend, public EventSource {
 public:
  explicit ScriptedInput(Clock& clock) : clock_(clock) { clock_.addEventSource(*this); }
  ~ScriptedInput() override { clock_.removeEventSource(*this); }
  ScriptedInput(const ScriptedInput&) = delete;
  ScriptedInput& operator=(const ScriptedInput&) = delete;

  ScriptedInput& key(std::uint16_t code);
  // Characters as the keyboard would give them (scan code and character).
  ScriptedInput& type(std::string_view text);
  ScriptedInput& shift(std::uint8_t flags);
  // Runs `action` (a test's look at the program) when the program next waits.
  ScriptedInput& call(std::function<void()> action);
  // The next event happens `ns` after the one before it, even while the program is busy.
  ScriptedInput& after(std::int64_t ns);

  bool exhausted() const { return events_.empty(); }
  std::size_t pending() const { return events_.size(); }

  // A delayed event comes at its time even while the program polls the line.
  std::int64_t nextEventAt() const override {
    return !events_.empty() && events_.front().delay >= 0 ? lastDelivery_ + events_.front().delay
                                                          : kNoEvent;
  }

  void pump(Console& console) override;
  void wait(Console& console) override;
  bool canGiveKeys() const override { return !events_.empty(); }

 private:
  enum class Kind { kKey, kShift, kCall };
  struct Event {
    Kind kind;
    std::uint16_t value;
    std::int64_t delay;  // -1: when the program waits
    std::function<void()> action;
  };
  void deliver(Console& console);

  Clock& clock_;
  std::deque<Event> events_;
  std::int64_t nextDelay_ = -1;
  std::int64_t lastDelivery_ = 0;
};

}  // namespace kt7::platform
