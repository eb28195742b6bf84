#include "screen/screen.h"

#include "core/screen_context.h"

namespace kt7 {
namespace {

constexpr int kFieldText = 20;  // 19 characters and the terminating zero

// The field's value as it stands: a byte, or a signed address of six digits.
void showValue(ScreenContext& kt, int row, int col, std::int32_t value, int maxLength) {
  setTextPosition(kt, row, col);
  if (maxLength == 2) {
    print(kt, "%02X", static_cast<unsigned>(value & 0xFF));
  } else if (value < 0) {
    print(kt, "-%06lX", static_cast<unsigned long>(0u - static_cast<std::uint32_t>(value)));
  } else {
    print(kt, "%06lX", static_cast<unsigned long>(static_cast<std::uint32_t>(value)));
  }
}

bool isHexDigit(int ch) {
  return (ch >= '0' && ch <= '9') || (ch >= 'A' && ch <= 'F');
}

}  // namespace

int hexDigitValue(int c) {
  if (c >= 'a' && c <= 'z') c -= 'a' - 'A';
  return c < 'A' ? c - '0' : c - 'A' + 10;
}

std::uint32_t parseHex(const char* text) {
  std::uint32_t value = 0;
  for (const char* p = text; *p != 0; ++p)
    value = value * 16 + static_cast<std::uint32_t>(hexDigitValue(*p));
  return value;
}

int editHexField(ScreenContext& kt, int row, int col, std::int32_t& value, int maxLength,
                 bool allowSign) {
  setTextPosition(kt, row, col);
  showCursor(kt, 1);
  char text[kFieldText] = {};
  int length = 0;
  bool untouched = true;
  int result = 0;

  for (;;) {
    std::uint16_t key = readKey(kt);
    int ch = static_cast<unsigned char>(charOf(key));
    if (ch >= 'a' && ch <= 'z') ch -= 'a' - 'A';
    std::uint8_t scan = scanCodeOf(key);

    if (scan == kScanEsc) {
      showValue(kt, row, col, value, maxLength);
      result = kCharEsc;
      break;
    }
    if (scan == kScanBackspace) {
      if (length > 0) {
        text[--length] = 0;
        setTextPosition(kt, row, col + length);
        print(kt, " ");
        setTextPosition(kt, row, col + length);
      }
      continue;
    }
    if (scan == kScanEnter) {
      if (length == 0) {
        showValue(kt, row, col, value, maxLength);
        result = kCharEnter;
        break;
      }
      if (allowSign && (text[0] == '+' || text[0] == '-')) {
        std::uint32_t magnitude = parseHex(text + 1);
        setTextPosition(kt, row, col);
        if (text[0] == '-') {
          print(kt, "-%06lX", static_cast<unsigned long>(magnitude));
          value = static_cast<std::int32_t>(0u - magnitude);
        } else {
          print(kt, "%06lX", static_cast<unsigned long>(magnitude));
          value = static_cast<std::int32_t>(magnitude);
        }
      } else {
        value = static_cast<std::int32_t>(parseHex(text));
        setTextPosition(kt, row, col);
        if (maxLength == 2)
          print(kt, "%02X", static_cast<unsigned>(value & 0xFF));
        else
          print(kt, "%06lX", static_cast<unsigned long>(static_cast<std::uint32_t>(value)));
      }
      result = 0;
      break;
    }

    bool sign = ch == '+' || ch == '-';
    if (!isHexDigit(ch) && !sign) continue;
    if (length >= maxLength || length >= kFieldText - 1) continue;
    if (sign && (!allowSign || length != 0)) continue;
    // The old value stays on the screen until the operator starts typing over it.
    if (untouched) {
      print(kt, "        ");
      untouched = false;
    }
    text[length++] = static_cast<char>(ch);
    setTextPosition(kt, row, col + length - 1);
    print(kt, "%c", ch);
  }

  showCursor(kt, 0);
  return result;
}

}  // namespace kt7
