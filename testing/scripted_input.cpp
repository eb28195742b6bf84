#include "testing/scripted_input.h"

#include "platform/console/key_codes.h"
#include "platform/unwind.h"

namespace kt7::platform {
namespace {
// An operator's key press after the program starts waiting: deterministic, and long enough
// for anything the programmer is still sending to arrive.
constexpr std::int64_t kKeyGapNs = 50'000'000;
}  // namespace

ScriptedInput& ScriptedInput::key(std::uint16_t code) {
  events_.push_back({Kind::kKey, code, nextDelay_, {}});
  nextDelay_ = -1;
  return *this;
}

ScriptedInput& ScriptedInput::type(std::string_view text) {
  for (char ch : text) key(keyCodeOf(ch));
  return *this;
}

ScriptedInput& ScriptedInput::shift(std::uint8_t flags) {
  events_.push_back({Kind::kShift, flags, nextDelay_, {}});
  nextDelay_ = -1;
  return *this;
}

ScriptedInput& ScriptedInput::call(std::function<void()> action) {
  events_.push_back({Kind::kCall, 0, nextDelay_, std::move(action)});
  nextDelay_ = -1;
  return *this;
}

ScriptedInput& ScriptedInput::after(std::int64_t ns) {
  nextDelay_ = ns;
  return *this;
}

void ScriptedInput::deliver(Console& console) {
  Event event = std::move(events_.front());
  events_.pop_front();
  lastDelivery_ = clock_.now();
  switch (event.kind) {
    case Kind::kKey:
      console.pushKey(event.value);
      break;
    case Kind::kShift:
      console.setShift(static_cast<std::uint8_t>(event.value));
      break;
    case Kind::kCall:
      event.action();
      break;
  }
}

void ScriptedInput::pump(Console& console) {
  while (!events_.empty() && events_.front().delay >= 0 &&
         clock_.now() >= lastDelivery_ + events_.front().delay)
    deliver(console);
}

void ScriptedInput::wait(Console& console) {
  if (events_.empty()) throw InputExhausted{};
  const Event& next = events_.front();
  // A look at the program takes no time; a key or shift change comes at its moment.
  if (next.kind != Kind::kCall)
    clock_.waitUntil(next.delay >= 0 ? lastDelivery_ + next.delay : clock_.now() + kKeyGapNs);
  deliver(console);
}

}  // namespace kt7::platform
