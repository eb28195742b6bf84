#include <cstdio>

#include "buffer/buffer_store.h"
#include "core/kt7.h"
#include "editor/buffer_view.h"
#include "editor/editor.h"
#include "screen/screen.h"

namespace kt7 {
namespace {

// The byte under the cursor in the window memory. Every move and redraw leaves CurrentAddress
// resident, unless a spill-file exchange failed: then the byte is brought in first, and when that
// fails too the key is dropped rather than written into the window under another address.
std::uint8_t* byteUnderCursor(Kt7& kt) {
  if (makeCurrentAddressResident(kt) != 0) return nullptr;
  return windowForWrite(kt, kt.store.CurrentAddress);
}

void redrawCursorLine(Kt7& kt) {
  formatViewLine(kt, kt.view.CursorRow, 2, kt.store.CurrentAddress);
}

// The text position of the decimal digit being typed.
int decimalColumn(const ViewState& s) {
  return (s.CursorHexColumn - s.HexStartColumn) * 4 / 3 + s.HexStartColumn + s.DecimalDigit;
}

void enterDecimal(Kt7& kt, int c) {
  ViewState& s = kt.view;
  if (c < '0' || c > '9') return;
  std::uint8_t* b = byteUnderCursor(kt);
  if (b == nullptr) return;
  char t[4];
  std::snprintf(t, sizeof t, "%03d", *b);
  t[s.DecimalDigit] = static_cast<char>(c);
  int v = (t[0] - '0') * 100 + (t[1] - '0') * 10 + (t[2] - '0');
  *b = static_cast<std::uint8_t>(v > 255 ? 255 : v);
  redrawCursorLine(kt);
  snapToHighNibble(kt);
  if (s.DecimalDigit < 2) {
    ++s.DecimalDigit;
    setTextPosition(kt, s.CursorRow, decimalColumn(s));
  } else if (s.FlexLayout) {
    placeEditCursor(kt);  // back to the first digit of the same byte
  } else if (s.AsciiEntry) {
    stepRight(kt);
  } else {
    stepRight(kt);
    stepRight(kt);
  }
}

int hexDigit(int c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  return -1;
}

void enterHex(Kt7& kt, int c) {
  ViewState& s = kt.view;
  int d = hexDigit(c);
  if (d < 0) return;
  std::uint8_t* b = byteUnderCursor(kt);
  if (b == nullptr) return;
  *b = static_cast<std::uint8_t>(s.LowNibble ? (*b & 0xF0) | d : (*b & 0x0F) | d << 4);
  redrawCursorLine(kt);
  // In FLEX the cursor stays on the byte, moving between its two digits.
  if (s.FlexLayout && s.LowNibble)
    stepLeft(kt);
  else
    stepRight(kt);
}

void enterCharacter(Kt7& kt, int c) {
  if (c == 0) return;
  std::uint8_t* b = byteUnderCursor(kt);
  if (b == nullptr) return;
  // Control characters too, Backspace's 0x08 among them: the operator may want any byte.
  *b = static_cast<std::uint8_t>(c);
  redrawCursorLine(kt);
  // In FLEX the cursor stays on the byte (the redraw left it on the separator it re-coloured).
  if (kt.view.FlexLayout)
    placeEditCursor(kt);
  else
    stepRight(kt);
}

}  // namespace

void enterData(Kt7& kt, std::uint16_t key) {
  const ViewState& s = kt.view;
  int c = key & 0xFF;
  if (s.DecimalRadix)
    enterDecimal(kt, c);
  else if (s.AsciiEntry == 0)
    enterHex(kt, c);
  else
    enterCharacter(kt, c);
}

}  // namespace kt7
