#pragma once
// Bytes from a terminal's keyboard to the KeyCodes of a PC keyboard. Understands the encodings
// of xterm and the VT220, rxvt, the Linux console, modifyOtherKeys and the kitty keyboard
// protocol. A pure, incremental state machine: input may be split anywhere or hold several keys.
// Esc followed by a letter or digit before the time-out is Alt with that key, as terminals send it.
#include <cstdint>
#include <deque>
#include <string>
#include <string_view>

namespace kt7::platform {

struct KeyEvent {
  enum class Kind : std::uint8_t {
    kKey,               // a key with a PC KeyCode
    kShiftKey,          // a Shift key's own press or release (kitty protocol)
    kKittyFlags,        // the terminal's answer to the kitty keyboard query
    kDeviceAttributes,  // the terminal's primary device attributes (the end of a query)
  };
  enum class Action : std::uint8_t { kPress, kRepeat, kRelease };

  Kind kind = Kind::kKey;
  Action action = Action::kPress;
  std::uint16_t code = 0;   // Key: the KeyCode; ShiftKey: kLeftShift or kRightShift
  bool shifted = false;     // Key: the Shift modifier came with the key
  std::uint32_t value = 0;  // KittyFlags: the flags reported

  bool operator==(const KeyEvent&) const = default;
};

class KeyParser {
 public:
  void feed(std::string_view bytes);
  void feed(std::uint8_t byte);
  // Nothing more arrived for a while: an ESC still waiting for the rest of a sequence was the
  // Esc key (Esc and O: Alt+Shift+O), and whatever followed it was typed on its own.
  void timeOut();
  // A sequence has begun and waits for more bytes or the time-out.
  bool pending() const { return state_ != State::kGround; }

  bool hasEvent() const { return !events_.empty(); }
  KeyEvent takeEvent();

 private:
  enum class State : std::uint8_t { kGround, kEscape, kCsi, kSs3, kLinuxFunction, kUtf8 };

  void ground(std::uint8_t byte);
  void escape(std::uint8_t byte);
  void csi(std::uint8_t byte);
  void ss3(std::uint8_t byte);
  void utf8(std::uint8_t byte);
  void emitKey(std::uint16_t code, bool shifted = false,
               KeyEvent::Action action = KeyEvent::Action::kPress);
  // Queues the event; a Key event with code 0 (a key the PC has no code for) is dropped.
  void emitEvent(const KeyEvent& event);

  State state_ = State::kGround;
  std::string params_;  // parameter and intermediate bytes of the sequence being read
  bool overlong_ = false;
  std::uint32_t utf8Value_ = 0;
  int utf8Left_ = 0;
  std::deque<KeyEvent> events_;
};

}  // namespace kt7::platform
