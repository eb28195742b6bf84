#include "platform/scripted_input.h"

#include "platform/key_codes.h"
#include "platform/unwind.h"

namespace kt7::platform {
namespace {
// An operator's key press after the program starts waiting: deterministic, and long enough
// for anything the programmer is still sending to arrive.
constexpr std::int64_t kKeyGapNs = 50'000'000;
}  // namespace

ScriptedInput& ScriptedInput::key(std::uint16_t code) {
  events_.push_back({Kind::Key, code, nextDelay_, {}});
  nextDelay_ = -1;
  return *this;
}

ScriptedInput& ScriptedInput::type(std::string_view text) {
  for (char ch : text) key(keyCodeOf(ch));
  return *this;
}

ScriptedInput& ScriptedInput::shift(std::uint8_t flags) {
  events_.push_back({Kind::Shift, flags, nextDelay_, {}});
  nextDelay_ = -1;
  return *this;
}

ScriptedInput& ScriptedInput::call(std::function<void()> action) {
  events_.push_back({Kind::Call, 0, nextDelay_, std::move(action)});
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
    case Kind::Key:
      console.pushKey(event.value);
      break;
    case Kind::Shift:
      console.setShift(static_cast<std::uint8_t>(event.value));
      break;
    case Kind::Call:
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
  if (next.kind != Kind::Call)
    clock_.waitUntil(next.delay >= 0 ? lastDelivery_ + next.delay : clock_.now() + kKeyGapNs);
  deliver(console);
}

std::uint16_t keyCodeOf(char ch) {
  // Scan codes of the US keyboard for the characters the program reads.
  static constexpr std::uint8_t kLetters[26] = {
      0x1E, 0x30, 0x2E, 0x20, 0x12, 0x21, 0x22, 0x23, 0x17, 0x24, 0x25, 0x26, 0x32,
      0x31, 0x18, 0x19, 0x10, 0x13, 0x1F, 0x14, 0x16, 0x2F, 0x11, 0x2D, 0x15, 0x2C};
  static constexpr std::uint8_t kDigits[10] = {0x0B, 0x02, 0x03, 0x04, 0x05,
                                               0x06, 0x07, 0x08, 0x09, 0x0A};
  auto code = [ch](std::uint8_t scan) {
    return static_cast<std::uint16_t>(scan << 8 | static_cast<std::uint8_t>(ch));
  };
  if (ch >= 'a' && ch <= 'z') return code(kLetters[ch - 'a']);
  if (ch >= 'A' && ch <= 'Z') return code(kLetters[ch - 'A']);
  if (ch >= '0' && ch <= '9') return code(kDigits[ch - '0']);
  switch (ch) {
    case kCharEnter:
      return kKeyEnter;
    case kCharTab:
      return kKeyTab;
    case kCharBackspace:
      return kKeyBackspace;
    case kCharEsc:
      return kKeyEsc;
    case ' ':
      return 0x3920;
    case '-':
      return 0x0C2D;
    case '+':
      return 0x0D2B;
    case '=':
      return 0x0D3D;
    case '.':
      return 0x342E;
    case ',':
      return 0x332C;
    case '/':
      return 0x352F;
    case '\\':
      return 0x2B5C;
    case ':':
      return 0x273A;
    case ';':
      return 0x273B;
    case '_':
      return 0x0C5F;
    case '*':
      return 0x092A;
    default:
      return static_cast<std::uint8_t>(ch);
  }
}

}  // namespace kt7::platform
