#include "buffer/buffer_store.h"
#include "core/kt7.h"
#include "editor/buffer_view.h"
#include "editor/editor.h"
#include "screen/screen.h"

namespace kt7 {
namespace {

constexpr int kFieldColumn = 73;

unsigned long hexOf(std::int64_t value) {
  return static_cast<unsigned long>(static_cast<std::uint32_t>(value));
}

// Blanks the field and leaves the text position at its start.
void blankField(Kt7& kt, int row) {
  setTextPosition(kt, row, kFieldColumn);
  print(kt, "       ");
  setTextPosition(kt, row, kFieldColumn);
}

int hexDigit(int c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

}  // namespace

void jumpToAddress(Kt7& kt) {
  BufferStore& s = kt.store;
  const int row = kt.view.FirstRow - 2;
  blankField(kt, row);
  showCursor(kt, 1);
  std::int64_t v = 0;
  for (;;) {
    std::uint16_t key = readKey(kt);
    int scan = key >> 8;
    int c = key & 0xFF;
    if (c >= 'a' && c <= 'z') c -= 'a' - 'A';
    if (scan == kScanEsc) {
      setTextPosition(kt, row, kFieldColumn);
      print(kt, "%06lX", hexOf(s.CurrentAddress));
      setTextPosition(kt, kt.view.CursorRow, kt.view.CursorHexColumn);
      showCursor(kt, 0);
      return;
    }
    if (scan == kScanBackspace) {
      if (v == 0) continue;
      v /= 16;
      blankField(kt, row);
      if (v != 0) print(kt, "%lX", hexOf(v));
      continue;
    }
    if (scan == kScanEnter) {
      if (v > s.BufferTop) {
        v = 0;
        blankField(kt, row);
        continue;
      }
      // An address that cannot be brought in gives way to the last one of the window there is.
      // That one is resident whatever the failure left, so it costs no second exchange.
      if (!isResident(kt, v) && makeResident(kt, static_cast<std::int32_t>(v)) != 0) {
        v = s.WindowEnd;
        if (!isResident(kt, v)) makeResident(kt, static_cast<std::int32_t>(v));
      }
      s.CurrentAddress = static_cast<std::int32_t>(v);
      setTextPosition(kt, row, kFieldColumn);
      print(kt, "%06lX", hexOf(v));
      redrawViewFromCurrent(kt);
      showCursor(kt, 0);
      return;
    }
    int d = hexDigit(c);
    // A digit is taken only while the value still has room for it in six digits.
    if (d >= 0 && v <= 0xFFFFF) {
      v = v * 16 + d;
      setTextPosition(kt, row, kFieldColumn);
      print(kt, "%lX", hexOf(v));
    }
  }
}

}  // namespace kt7
