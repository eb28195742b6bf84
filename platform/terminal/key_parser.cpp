#include "platform/terminal/key_parser.h"

#include <array>
#include <vector>

#include "platform/console/console.h"
#include "platform/console/cp437.h"
#include "platform/console/key_codes.h"

namespace kt7::platform {
namespace {

using Action = KeyEvent::Action;

// Modifier bits as xterm and kitty send them (the parameter is 1 + these bits).
constexpr unsigned kModShift = 1;
constexpr unsigned kModAlt = 2;
constexpr unsigned kModCtrl = 4;

enum NamedKey : std::uint8_t {
  kF1,
  kF2,
  kF3,
  kF4,
  kF5,
  kF6,
  kF7,
  kF8,
  kF9,
  kF10,
  kF11,
  kF12,
  kUp,
  kDown,
  kLeft,
  kRight,
  kHome,
  kEnd,
  kPgUp,
  kPgDn,
  kIns,
  kDel,
  kTab,
  kEnter,
  kEsc,
  kBackspace,
};

// What a PC keyboard gives for each key, plain and with Shift, Ctrl or Alt.
struct PcKey {
  std::uint16_t plain, shift, ctrl, alt;
};
constexpr PcKey kPcKeys[] = {
    {0x3B00, 0x5400, 0x5E00, 0x6800}, {0x3C00, 0x5500, 0x5F00, 0x6900},
    {0x3D00, 0x5600, 0x6000, 0x6A00}, {0x3E00, 0x5700, 0x6100, 0x6B00},
    {0x3F00, 0x5800, 0x6200, 0x6C00}, {0x4000, 0x5900, 0x6300, 0x6D00},
    {0x4100, 0x5A00, 0x6400, 0x6E00}, {0x4200, 0x5B00, 0x6500, 0x6F00},
    {0x4300, 0x5C00, 0x6600, 0x7000}, {0x4400, 0x5D00, 0x6700, 0x7100},
    {0x8500, 0x8700, 0x8900, 0x8B00}, {0x8600, 0x8800, 0x8A00, 0x8C00},
    {0x4800, 0x4800, 0x8D00, 0x9800},  // Up
    {0x5000, 0x5000, 0x9100, 0xA000},  // Down
    {0x4B00, 0x4B00, 0x7300, 0x9B00},  // Left
    {0x4D00, 0x4D00, 0x7400, 0x9D00},  // Right
    {0x4700, 0x4700, 0x7700, 0x9700},  // Home
    {0x4F00, 0x4F00, 0x7500, 0x9F00},  // End
    {0x4900, 0x4900, 0x8400, 0x9900},  // PgUp
    {0x5100, 0x5100, 0x7600, 0xA100},  // PgDn
    {0x5200, 0x5200, 0x9200, 0xA200},  // Ins
    {0x5300, 0x5300, 0x9300, 0xA300},  // Del
    {0x0F09, 0x0F00, 0x9400, 0xA500},  // Tab
    {0x1C0D, 0x1C0D, 0x1C0A, 0x1C00},  // Enter
    {0x011B, 0x011B, 0x011B, 0x0100},  // Esc
    {0x0E08, 0x0E08, 0x0E7F, 0x0E00},  // Backspace
};

// A key named by a number: the kitty protocol's key codes (the same numbers modifyOtherKeys
// sends for Enter, Tab, Backspace and Esc), and the VT220's CSI number ~.
struct NumberedKey {
  int number;
  NamedKey key;
};
constexpr NumberedKey kKittyKeys[] = {
    {13, kEnter},    {57414, kEnter},  // the keypad's Enter
    {9, kTab},       {8, kBackspace}, {127, kBackspace}, {27, kEsc},     {57417, kLeft},
    {57418, kRight}, {57419, kUp},    {57420, kDown},    {57421, kPgUp}, {57422, kPgDn},
    {57423, kHome},  {57424, kEnd},   {57425, kIns},     {57426, kDel},
};
constexpr NumberedKey kVt220Keys[] = {
    {1, kHome}, {7, kHome}, {2, kIns}, {3, kDel},  {4, kEnd},  {8, kEnd},  {5, kPgUp},
    {6, kPgDn}, {11, kF1},  {12, kF2}, {13, kF3},  {14, kF4},  {15, kF5},  {17, kF6},
    {18, kF7},  {19, kF8},  {20, kF9}, {21, kF10}, {23, kF11}, {24, kF12},
};

// The kitty keypad's keys that type a character, by code from 57399 on; 57414 is its Enter,
// taken by kKittyKeys first.
constexpr int kKittyKeypadFirst = 57399;
constexpr std::string_view kKittyKeypad = "0123456789./*-+ =,";
// Key codes the kitty protocol gives its Shift keys.
constexpr int kKittyLeftShift = 57441;
constexpr int kKittyRightShift = 57447;
// The kitty protocol's own functional keys lie in the private use area.
constexpr int kKittyFunctionalFirst = 57344;
constexpr int kKittyFunctionalLast = 63743;
// The number of CSI 27 ; modifiers ; character ~ (modifyOtherKeys).
constexpr int kModifyOtherKeys = 27;

// A key that is one final byte after CSI or SS3, with the modifiers the final itself stands for.
struct FinalKey {
  char final;
  NamedKey key;
  unsigned mods;
};
// The cursor keys, Home, End and F1 to F4 end with the same final after CSI or SS3.
constexpr FinalKey kSharedFinals[] = {
    {'A', kUp, 0},  {'B', kDown, 0}, {'C', kRight, 0}, {'D', kLeft, 0}, {'H', kHome, 0},
    {'F', kEnd, 0}, {'P', kF1, 0},   {'Q', kF2, 0},    {'R', kF3, 0},   {'S', kF4, 0},
};
constexpr FinalKey kCsiFinals[] = {
    {'Z', kTab, kModShift},
    // rxvt: Shift and an arrow.
    {'a', kUp, kModShift},
    {'b', kDown, kModShift},
    {'c', kRight, kModShift},
    {'d', kLeft, kModShift},
};
constexpr FinalKey kSs3Finals[] = {
    {'M', kEnter, 0},  // the keypad's Enter
    // rxvt: Ctrl and an arrow.
    {'a', kUp, kModCtrl},
    {'b', kDown, kModCtrl},
    {'c', kRight, kModCtrl},
    {'d', kLeft, kModCtrl},
};
// The final of CSI number ~ and rxvt's finals that carry Shift, Ctrl or both.
struct FinalMods {
  char final;
  unsigned mods;
};
constexpr FinalMods kVt220Finals[] = {
    {'~', 0}, {'$', kModShift}, {'^', kModCtrl}, {'@', kModCtrl | kModShift}};
// The keypad in application mode: SS3 and a final for each key that types a character.
struct FinalChar {
  char final;
  char ch;
};
constexpr FinalChar kSs3Keypad[] = {
    {'j', '*'}, {'k', '+'}, {'l', ','}, {'m', '-'}, {'n', '.'}, {'o', '/'},
    {'p', '0'}, {'q', '1'}, {'r', '2'}, {'s', '3'}, {'t', '4'}, {'u', '5'},
    {'v', '6'}, {'w', '7'}, {'x', '8'}, {'y', '9'}, {'X', '='},
};

// The entry of `table` whose `field` is `value`; nullptr when there is none.
template <typename Entry, std::size_t N, typename Value>
const Entry* lookUp(const Entry (&table)[N], Value Entry::*field, Value value) {
  for (const Entry& entry : table)
    if (entry.*field == value) return &entry;
  return nullptr;
}

// The key a final byte stands for after CSI or SS3: the shared finals, then the sequence's own.
template <std::size_t N>
const FinalKey* finalKey(const FinalKey (&own)[N], char final) {
  if (const FinalKey* k = lookUp(kSharedFinals, &FinalKey::final, final)) return k;
  return lookUp(own, &FinalKey::final, final);
}

unsigned modBits(int parameter) {
  // Caps Lock and Num Lock (64, 128) say nothing about the key itself.
  return parameter > 1 ? static_cast<unsigned>(parameter - 1) & 0x3F : 0;
}

std::uint16_t pcCode(NamedKey key, unsigned mods) {
  const PcKey& k = kPcKeys[key];
  if (mods & kModAlt) return k.alt;
  if (mods & kModCtrl) return k.ctrl;
  if (mods & kModShift) return k.shift;
  return k.plain;
}

Action actionOf(int eventType) {
  if (eventType == 2) return Action::kRepeat;
  if (eventType == 3) return Action::kRelease;
  return Action::kPress;
}

// The character a US keyboard gives with Shift, for terminals that report the key alone.
char32_t usShifted(char32_t c) {
  if (c >= 'a' && c <= 'z') return c - 'a' + 'A';
  static constexpr std::string_view kPlain = "1234567890-=[]\\;',./`";
  static constexpr std::string_view kShifted = "!@#$%^&*()_+{}|:\"<>?~";
  std::size_t at = kPlain.find(static_cast<char>(c));
  return at == std::string_view::npos ? c : static_cast<char32_t>(kShifted[at]);
}

// The code page 437 byte of a typed character outside ASCII; 0 when the code page has none.
std::uint8_t cp437Of(char32_t c) {
  for (int b = 0x80; b <= 0xFF; ++b)
    if (cp437ToUnicode(static_cast<std::uint8_t>(b)) == c) return static_cast<std::uint8_t>(b);
  return 0;
}

bool isLetter(char32_t c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}

// Alt and a letter or a digit: a key without a character. A letter keeps its own scan code; the
// digit row has codes of its own with Alt, 0x78 to 0x81 for 1 to 9 and 0. 0 for any other key.
std::uint16_t altCode(char32_t c) {
  static constexpr std::uint8_t kAltDigits[10] = {0x81, 0x78, 0x79, 0x7A, 0x7B,
                                                  0x7C, 0x7D, 0x7E, 0x7F, 0x80};
  if (c >= '0' && c <= '9') return static_cast<std::uint16_t>(kAltDigits[c - '0'] << 8);
  if (isLetter(c)) return static_cast<std::uint16_t>(keyCodeOf(static_cast<char>(c)) & 0xFF00);
  return 0;
}

// The KeyCode of a character key; 0 when a PC keyboard has nothing for it.
std::uint16_t charCode(char32_t key, unsigned mods, char32_t text) {
  if (mods & kModAlt) return altCode(key);
  if (mods & kModCtrl) {
    if (!isLetter(key)) return 0;
    return static_cast<std::uint16_t>((keyCodeOf(static_cast<char>(key)) & 0xFF00) | (key & 0x1F));
  }
  char32_t c = text ? text : (mods & kModShift) ? usShifted(key) : key;
  if (c >= 0x20 && c < 0x7F) return keyCodeOf(static_cast<char>(c));
  return cp437Of(c);
}

// The numbers of a CSI sequence: fields split by ';', each with sub-fields split by ':'.
struct Params {
  char leader = 0;
  bool malformed = false;
  std::vector<std::array<int, 3>> fields;

  explicit Params(std::string_view text) {
    if (!text.empty() && text.front() >= '<' && text.front() <= '?') {
      leader = text.front();
      text.remove_prefix(1);
    }
    fields.push_back({-1, -1, -1});
    std::size_t sub = 0;
    for (char c : text) {
      int& slot = fields.back()[sub < 3 ? sub : 2];
      if (c >= '0' && c <= '9') {
        if (slot < 0) slot = 0;
        if (slot < 1'000'000) slot = slot * 10 + (c - '0');
      } else if (c == ';') {
        fields.push_back({-1, -1, -1});
        sub = 0;
      } else if (c == ':') {
        ++sub;
      } else {
        malformed = true;
      }
    }
  }
  int get(std::size_t field, std::size_t sub, int fallback) const {
    if (field >= fields.size() || fields[field][sub] < 0) return fallback;
    return fields[field][sub];
  }
};

// Every sequence gives at most one event; a Key event with code 0 stands for none.
KeyEvent keyEvent(std::uint16_t code, unsigned mods, Action action = Action::kPress) {
  KeyEvent event;
  event.code = code;
  event.shifted = (mods & kModShift) != 0;
  event.action = action;
  return event;
}

KeyEvent namedEvent(NamedKey key, unsigned mods, Action action = Action::kPress) {
  return keyEvent(pcCode(key, mods), mods, action);
}

// A key given by its number (kitty's CSI number u, modifyOtherKeys), with the text it types.
KeyEvent numberedKeyEvent(int number, unsigned mods, int text, Action action) {
  if (number == kKittyLeftShift || number == kKittyRightShift) {
    KeyEvent event;
    event.kind = KeyEvent::Kind::kShiftKey;
    event.code = number == kKittyLeftShift ? kLeftShift : kRightShift;
    event.action = action;
    return event;
  }
  if (const NumberedKey* k = lookUp(kKittyKeys, &NumberedKey::number, number))
    return namedEvent(k->key, mods, action);
  int keypad = number - kKittyKeypadFirst;
  if (keypad >= 0 && keypad < static_cast<int>(kKittyKeypad.size()))
    return keyEvent(keyCodeOf(kKittyKeypad[static_cast<std::size_t>(keypad)]), mods, action);
  if (number < 0x20 || (number >= kKittyFunctionalFirst && number <= kKittyFunctionalLast))
    return {};  // other functional keys
  return keyEvent(charCode(static_cast<char32_t>(number), mods, static_cast<char32_t>(text)), mods,
                  action);
}

// What the terminal says of itself, in answer to our queries.
KeyEvent answerEvent(const Params& p, char final) {
  KeyEvent event;
  if (final == 'u') {
    event.kind = KeyEvent::Kind::kKittyFlags;
    event.value = static_cast<std::uint32_t>(p.get(0, 0, 0));
  } else if (final == 'c') {
    event.kind = KeyEvent::Kind::kDeviceAttributes;
  }
  return event;
}

KeyEvent csiEvent(std::string_view params, char final) {
  Params p(params);
  if (p.malformed) return {};
  if (p.leader == '?') return answerEvent(p, final);
  if (p.leader != 0) return {};

  unsigned mods = modBits(p.get(1, 0, 1));
  Action action = actionOf(p.get(1, 1, 1));
  // kitty: key code, modifiers and event type, then the text the key produces.
  if (final == 'u') return numberedKeyEvent(p.get(0, 0, 0), mods, p.get(2, 0, 0), action);
  if (const FinalMods* f = lookUp(kVt220Finals, &FinalMods::final, final)) {
    int number = p.get(0, 0, 0);
    if (number == kModifyOtherKeys) return numberedKeyEvent(p.get(2, 0, 0), mods, 0, action);
    const NumberedKey* k = lookUp(kVt220Keys, &NumberedKey::number, number);
    return k ? namedEvent(k->key, mods | f->mods, action) : KeyEvent{};
  }
  // Row;column R is a cursor position report, which we never ask for; 1;mods R is F3.
  if (final == 'R' && p.get(0, 0, 1) != 1) return {};
  const FinalKey* k = finalKey(kCsiFinals, final);
  return k ? namedEvent(k->key, mods | k->mods, action) : KeyEvent{};
}

KeyEvent ss3Event(std::string_view params, char final) {
  Params p(params);
  unsigned mods = modBits(p.get(p.fields.size() - 1, 0, 1));
  if (const FinalKey* k = finalKey(kSs3Finals, final)) return namedEvent(k->key, mods | k->mods);
  if (const FinalChar* c = lookUp(kSs3Keypad, &FinalChar::final, final))
    return keyEvent(keyCodeOf(c->ch), 0);
  return {};
}

}  // namespace

KeyEvent KeyParser::takeEvent() {
  KeyEvent event = events_.front();
  events_.pop_front();
  return event;
}

void KeyParser::feed(std::string_view bytes) {
  for (char c : bytes) feed(static_cast<std::uint8_t>(c));
}

void KeyParser::feed(std::uint8_t byte) {
  switch (state_) {
    case State::kGround:
      return ground(byte);
    case State::kEscape:
      return escape(byte);
    case State::kCsi:
      return csi(byte);
    case State::kSs3:
      return ss3(byte);
    case State::kLinuxFunction:
      state_ = State::kGround;
      if (byte >= 'A' && byte <= 'E') return emitKey(pcCode(NamedKey(kF1 + (byte - 'A')), 0));
      if (byte == 0x1B) state_ = State::kEscape;
      return;
    case State::kUtf8:
      return utf8(byte);
  }
}

void KeyParser::timeOut() {
  // The bytes so far were typed: Esc (Alt+Shift+O for Esc and O) and the keys after it.
  std::uint16_t first = pcCode(kEsc, 0);
  std::string typed;
  switch (state_) {
    case State::kGround:
      return;
    case State::kUtf8:
      state_ = State::kGround;  // half a character: nothing to deliver
      return;
    case State::kEscape:
      break;
    case State::kCsi:
      typed = "[" + params_;
      break;
    case State::kSs3:
      first = altCode('O');
      typed = params_;
      break;
    case State::kLinuxFunction:
      typed = "[[";
      break;
  }
  state_ = State::kGround;
  emitKey(first);
  for (char c : typed) ground(static_cast<std::uint8_t>(c));
}

void KeyParser::emitKey(std::uint16_t code, bool shifted, KeyEvent::Action action) {
  KeyEvent event;
  event.code = code;
  event.shifted = shifted;
  event.action = action;
  emitEvent(event);
}

void KeyParser::emitEvent(const KeyEvent& event) {
  if (event.kind == KeyEvent::Kind::kKey && event.code == 0) return;
  events_.push_back(event);
}

void KeyParser::ground(std::uint8_t byte) {
  switch (byte) {
    case 0x1B:
      state_ = State::kEscape;
      return;
    case '\r':
    case '\n':
      return emitKey(pcCode(kEnter, 0));
    case '\t':
      return emitKey(pcCode(kTab, 0));
    case 0x08:
    case 0x7F:
      return emitKey(pcCode(kBackspace, 0));
    case 0x00:
      return emitKey(0x0300);  // Ctrl+@
    default:
      break;
  }
  if (byte < 0x1B) {
    // Ctrl and a letter: the letter's scan code with the control character.
    std::uint16_t scan = keyCodeOf(static_cast<char>('a' + byte - 1)) & 0xFF00;
    return emitKey(static_cast<std::uint16_t>(scan | byte));
  }
  if (byte < 0x20) return;
  if (byte < 0x80) return emitKey(keyCodeOf(static_cast<char>(byte)));
  // The first byte of a UTF-8 character.
  if (byte >= 0xC2 && byte <= 0xDF) {
    utf8Value_ = byte & 0x1F;
    utf8Left_ = 1;
  } else if (byte >= 0xE0 && byte <= 0xEF) {
    utf8Value_ = byte & 0x0F;
    utf8Left_ = 2;
  } else if (byte >= 0xF0 && byte <= 0xF4) {
    utf8Value_ = byte & 0x07;
    utf8Left_ = 3;
  } else {
    return;
  }
  state_ = State::kUtf8;
}

void KeyParser::utf8(std::uint8_t byte) {
  if ((byte & 0xC0) != 0x80) {
    state_ = State::kGround;
    return ground(byte);
  }
  utf8Value_ = utf8Value_ << 6 | (byte & 0x3F);
  if (--utf8Left_ > 0) return;
  state_ = State::kGround;
  emitKey(cp437Of(utf8Value_));
}

void KeyParser::escape(std::uint8_t byte) {
  params_.clear();
  overlong_ = false;
  if (byte == '[') {
    state_ = State::kCsi;
  } else if (byte == 'O') {
    state_ = State::kSs3;
  } else if (byte == 0x1B) {
    emitKey(pcCode(kEsc, 0));  // stays in Escape for the second one
  } else if (std::uint16_t alt = altCode(byte)) {
    // A terminal sends Alt and a key as Esc right before the key.
    state_ = State::kGround;
    emitKey(alt);
  } else {
    // Esc typed on its own, right before another key.
    state_ = State::kGround;
    emitKey(pcCode(kEsc, 0));
    ground(byte);
  }
}

void KeyParser::csi(std::uint8_t byte) {
  if (byte == '[' && params_.empty()) {
    state_ = State::kLinuxFunction;
  } else if (byte >= 0x20 && byte <= 0x3F && byte != '$') {
    if (params_.size() < 64)
      params_ += static_cast<char>(byte);
    else
      overlong_ = true;
  } else if (byte == '$' || (byte >= 0x40 && byte <= 0x7E)) {
    // rxvt ends its shifted keys with '$'; nothing we ask the terminal for uses it otherwise.
    state_ = State::kGround;
    if (!overlong_) emitEvent(csiEvent(params_, static_cast<char>(byte)));
  } else if (byte == 0x1B) {
    state_ = State::kEscape;
  } else {
    state_ = State::kGround;
    ground(byte);
  }
}

void KeyParser::ss3(std::uint8_t byte) {
  if ((byte >= '0' && byte <= '9') || byte == ';') {
    if (params_.size() < 8) params_ += static_cast<char>(byte);
    return;
  }
  bool final = byte >= 0x40 && byte <= 0x7E;
  // Esc and O before a byte that cannot end the sequence were Alt+Shift+O.
  if (!final && params_.empty()) emitKey(altCode('O'));
  if (byte == 0x1B) {
    state_ = State::kEscape;
    return;
  }
  state_ = State::kGround;
  if (!final) return ground(byte);
  emitEvent(ss3Event(params_, static_cast<char>(byte)));
}

}  // namespace kt7::platform
