#pragma once
// The PC keyboard's values that every layer names instead of writing numbers: scan codes, whole
// KeyCodes (scan code in the high byte, character in the low byte) and the characters of the
// keys that have one. They sit at the bottom so that the key parser that makes KeyCodes and the
// screens that read them share one set of names; the screen toolkit brings them in with
// screen/screen.h.
#include <cstdint>

namespace kt7 {

// Scan codes, the high byte of a KeyCode.
inline constexpr std::uint8_t kScanEsc = 0x01;
inline constexpr std::uint8_t kScanBackspace = 0x0E;
inline constexpr std::uint8_t kScanTab = 0x0F;
inline constexpr std::uint8_t kScanEnter = 0x1C;
inline constexpr std::uint8_t kScanF1 = 0x3B;
inline constexpr std::uint8_t kScanF10 = 0x44;
inline constexpr std::uint8_t kScanHome = 0x47;
inline constexpr std::uint8_t kScanUp = 0x48;
inline constexpr std::uint8_t kScanPgUp = 0x49;
inline constexpr std::uint8_t kScanLeft = 0x4B;
inline constexpr std::uint8_t kScanRight = 0x4D;
inline constexpr std::uint8_t kScanEnd = 0x4F;
inline constexpr std::uint8_t kScanDown = 0x50;
inline constexpr std::uint8_t kScanPgDn = 0x51;
inline constexpr std::uint8_t kScanF12 = 0x86;

// Characters, the low byte of a KeyCode.
inline constexpr char kCharBackspace = 0x08;
inline constexpr char kCharTab = 0x09;
inline constexpr char kCharEnter = 0x0D;
inline constexpr char kCharEsc = 0x1B;

// Whole KeyCodes of the keys the program reacts to.
inline constexpr std::uint16_t kKeyEsc = 0x011B;
inline constexpr std::uint16_t kKeyBackspace = 0x0E08;
inline constexpr std::uint16_t kKeyTab = 0x0F09;
inline constexpr std::uint16_t kKeyShiftTab = 0x0F00;
inline constexpr std::uint16_t kKeyEnter = 0x1C0D;
inline constexpr std::uint16_t kKeyF1 = 0x3B00;
inline constexpr std::uint16_t kKeyF2 = 0x3C00;
inline constexpr std::uint16_t kKeyF3 = 0x3D00;
inline constexpr std::uint16_t kKeyF4 = 0x3E00;
inline constexpr std::uint16_t kKeyF5 = 0x3F00;
inline constexpr std::uint16_t kKeyF6 = 0x4000;
inline constexpr std::uint16_t kKeyF7 = 0x4100;
inline constexpr std::uint16_t kKeyF8 = 0x4200;
inline constexpr std::uint16_t kKeyF9 = 0x4300;
inline constexpr std::uint16_t kKeyF10 = 0x4400;
inline constexpr std::uint16_t kKeyHome = 0x4700;
inline constexpr std::uint16_t kKeyUp = 0x4800;
inline constexpr std::uint16_t kKeyPgUp = 0x4900;
inline constexpr std::uint16_t kKeyLeft = 0x4B00;
inline constexpr std::uint16_t kKeyRight = 0x4D00;
inline constexpr std::uint16_t kKeyEnd = 0x4F00;
inline constexpr std::uint16_t kKeyDown = 0x5000;
inline constexpr std::uint16_t kKeyPgDn = 0x5100;
inline constexpr std::uint16_t kKeyInsert = 0x5200;
inline constexpr std::uint16_t kKeyF12 = 0x8600;
inline constexpr std::uint16_t kKeyShiftF12 = 0x8800;
inline constexpr std::uint16_t kKeyCtrlC = 0x2E03;
// Keys with a control character that the editor stores as data (Ctrl+Enter is not Enter there).
inline constexpr std::uint16_t kKeyCtrlA = 0x1E01;
inline constexpr std::uint16_t kKeyCtrlEnter = 0x1C0A;

// The two halves of a KeyCode.
constexpr std::uint8_t scanCodeOf(std::uint16_t key) {
  return static_cast<std::uint8_t>(key >> 8);
}
constexpr char charOf(std::uint16_t key) {
  return static_cast<char>(key & 0xFF);
}

// The KeyCode of a character as a PC keyboard gives it: the scan code of the US keyboard's key
// for the characters the program reads; any other character comes without a scan code.
constexpr std::uint16_t keyCodeOf(char ch) {
  constexpr std::uint8_t kLetters[26] = {0x1E, 0x30, 0x2E, 0x20, 0x12, 0x21, 0x22, 0x23, 0x17,
                                         0x24, 0x25, 0x26, 0x32, 0x31, 0x18, 0x19, 0x10, 0x13,
                                         0x1F, 0x14, 0x16, 0x2F, 0x11, 0x2D, 0x15, 0x2C};
  constexpr std::uint8_t kDigits[10] = {0x0B, 0x02, 0x03, 0x04, 0x05, 0x06, 0x07, 0x08, 0x09, 0x0A};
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

}  // namespace kt7
