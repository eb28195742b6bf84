#include <cstdio>

#include "buffer/buffer_store.h"
#include "core/kt7.h"
#include "editor/buffer_view.h"
#include "platform/console/attributes.h"
#include "screen/screen.h"

namespace kt7 {
namespace {

using platform::kLabelAttr;
using platform::kTextAttr;
constexpr char kSeparator = static_cast<char>(0xB3);
constexpr int kMaxBytesPerLine = 18;
constexpr int kNormalBytes = 16;

unsigned long hexOf(std::int64_t value) {
  return static_cast<unsigned long>(static_cast<std::uint32_t>(value));
}

// Control characters would move the cursor of a real screen; they show as dots.
char shownAs(std::uint8_t byte) {
  return byte < 0x20 ? '.' : static_cast<char>(byte);
}

// Appends the byte fields (and in hexadecimal the characters) to `text` at `length`.
int appendBytes(char* text, int length, const std::uint8_t* bytes, int n, bool decimal) {
  for (int k = 0; k < n; ++k)
    length += std::snprintf(text + length, 8, decimal ? "%03d " : "%02X ", bytes[k]);
  return length;
}

// The window exchanges of one redraw. After one has failed (its box shown), the rest of the
// redraw does not try again: its lines show the buffer's bytes read without moving the window,
// so that one failure costs the operator one box.
struct Exchanges {
  bool failed = false;
};

void bringIn(Kt7& kt, std::int64_t address, Exchanges& exchanges) {
  if (exchanges.failed || isResident(kt, address)) return;
  if (makeResident(kt, static_cast<std::int32_t>(address)) != 0) exchanges.failed = true;
}

void formatFlexLine(Kt7& kt, int row, int col, std::int64_t a) {
  const bool decimal = kt.view.DecimalRadix != 0;
  int n = kt.view.BytesPerLine < 1                  ? 1
          : kt.view.BytesPerLine > kMaxBytesPerLine ? kMaxBytesPerLine
                                                    : kt.view.BytesPerLine;
  a -= (kt.view.CursorHexColumn - kt.view.HexStartColumn) / 3;
  // In FLEX the cursor wraps within the memory window, so a line does too: its start lies in the
  // window, and a line that reaches past the window's end goes on with the window's first bytes.
  // The cell under the cursor is then always the byte at CurrentAddress, the one typing changes.
  const std::int64_t size = kWindowSize;
  const std::int64_t first = ((a - kt.store.WindowStart) % size + size) % size;
  a = kt.store.WindowStart + first;
  std::uint8_t bytes[kMaxBytesPerLine];
  for (int k = 0; k < n; ++k) bytes[k] = kt.store.window[(first + k) % size];

  char text[4 * kMaxBytesPerLine + 16];
  int length = std::snprintf(text, sizeof text, "%06lX%c", hexOf(a), kSeparator);
  length = appendBytes(text, length, bytes, n, decimal);
  if (!decimal) {
    text[length - 1] = kSeparator;
    for (int k = 0; k < n; ++k) text[length++] = shownAs(bytes[k]);
  }
  writeText(kt, row, col, text, 4 * n + 7, kTextAttr);
  paintSpan(kt, row, col + 6, 1, kLabelAttr, false);
  if (!decimal) paintSpan(kt, row, col + 6 + 3 * n, 1, kLabelAttr, false);
}

void formatNormalLine(Kt7& kt, int row, int col, std::int64_t a, Exchanges& exchanges) {
  const BufferStore& s = kt.store;
  const bool decimal = kt.view.DecimalRadix != 0;
  std::int64_t size = std::int64_t{s.BufferTop} + 1;
  if (a < 0) a += size;
  if (a > s.BufferTop) a -= size;
  a &= ~std::int64_t{0xF};
  if (s.BufferTop > 0xFFFF) bringIn(kt, a, exchanges);
  std::uint8_t bytes[kNormalBytes];
  readBufferBytes(kt, a, bytes, kNormalBytes);

  char text[4 * kNormalBytes + 16];
  int length = std::snprintf(text, sizeof text, "%06lX : ", hexOf(a));
  length = appendBytes(text, length, bytes, kNormalBytes, decimal);
  if (!decimal) {
    text[length++] = ':';
    text[length++] = ' ';
    for (int k = 0; k < kNormalBytes; ++k) text[length++] = shownAs(bytes[k]);
  }
  writeText(kt, row, col, text, 4 * kNormalBytes + (decimal ? 9 : 11), kTextAttr);
}

void formatLine(Kt7& kt, int row, int col, std::int64_t address, Exchanges& exchanges) {
  if (kt.view.FlexLayout)
    formatFlexLine(kt, row, col, address);
  else
    formatNormalLine(kt, row, col, address, exchanges);
}

void redrawFrom(Kt7& kt, std::int64_t firstLine) {
  const ViewState& s = kt.view;
  Exchanges exchanges;
  for (int i = 0; i < s.ViewLines; ++i)
    formatLine(kt, s.FirstRow + i, 2, firstLine + std::int64_t{i} * s.BytesPerLine, exchanges);
  bringIn(kt, kt.store.CurrentAddress, exchanges);
}

// The line that a scroll brings in holds CurrentAddress, which the move before it has just
// made resident; when that exchange failed, the line does not try it a second time.
void formatIncomingLine(Kt7& kt, int row) {
  Exchanges exchanges{.failed = !isResident(kt, kt.store.CurrentAddress)};
  formatLine(kt, row, 2, kt.store.CurrentAddress, exchanges);
}

int scrollRight(const Kt7& kt) {
  return kt.view.FlexLayout && kt.screen.FullScreenEditor ? 80 : 79;
}

}  // namespace

void formatViewLine(Kt7& kt, int row, int col, std::int32_t address) {
  Exchanges exchanges;
  formatLine(kt, row, col, address, exchanges);
}

void redrawViewAroundCursor(Kt7& kt) {
  const ViewState& s = kt.view;
  redrawFrom(kt, std::int64_t{kt.store.CurrentAddress} -
                     std::int64_t{s.CursorRow - s.FirstRow} * s.BytesPerLine);
}

void redrawViewFromCurrent(Kt7& kt) {
  ViewState& s = kt.view;
  if (s.FlexLayout) {
    s.CursorHexColumn = s.HexStartColumn;
    s.CursorAsciiColumn = s.AsciiStartColumn;
  } else {
    int k = kt.store.CurrentAddress & 0xF;
    s.CursorHexColumn = static_cast<std::int16_t>(s.HexStartColumn + 3 * k);
    s.CursorAsciiColumn = static_cast<std::int16_t>(s.AsciiStartColumn + k);
  }
  redrawFrom(kt, kt.store.CurrentAddress);
  s.LowNibble = 0;
  s.CursorRow = s.FirstRow;
  placeEditCursor(kt);
}

void scrollViewUp(Kt7& kt) {
  const ViewState& s = kt.view;
  scrollWindowUp(kt, s.FirstRow, 2, s.LastRow, scrollRight(kt));
  formatIncomingLine(kt, s.LastRow);
}

void scrollViewDown(Kt7& kt) {
  const ViewState& s = kt.view;
  scrollWindowDown(kt, s.FirstRow, 2, s.LastRow, scrollRight(kt));
  formatIncomingLine(kt, s.FirstRow);
}

void normalizeCurrentAddress(Kt7& kt) {
  BufferStore& s = kt.store;
  if (kt.view.FlexLayout) {
    // In FLEX the cursor wraps within the memory window.
    if (s.CurrentAddress < s.WindowStart) s.CurrentAddress += s.WindowSize;
    if (s.CurrentAddress > s.WindowEnd) s.CurrentAddress -= s.WindowSize;
  } else {
    if (s.CurrentAddress < 0) s.CurrentAddress += s.BufferTop + 1;
    if (s.CurrentAddress > s.BufferTop) s.CurrentAddress -= s.BufferTop + 1;
  }
  makeCurrentAddressResident(kt);
  showCursor(kt, 0);
  setTextPosition(kt, kt.view.FirstRow - 2, 73);
  print(kt, "       ");
  setTextPosition(kt, kt.view.FirstRow - 2, 73);
  char value[16];
  std::snprintf(value, sizeof value, "%06lX", hexOf(s.CurrentAddress));
  print(kt, "%.7s", value);
  showCursor(kt, 1);
}

void placeEditCursor(Kt7& kt) {
  ViewState& s = kt.view;
  s.DecimalDigit = 0;
  int col = s.CursorHexColumn;
  if (s.DecimalRadix)
    col = (s.CursorHexColumn - s.HexStartColumn) * 4 / 3 + s.HexStartColumn;
  else if (s.AsciiEntry)
    col = s.CursorAsciiColumn;
  setTextPosition(kt, s.CursorRow, col);
}

}  // namespace kt7
