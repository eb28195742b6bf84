#include "core/kt7.h"
#include "editor/buffer_view.h"
#include "editor/editor.h"

namespace kt7 {
namespace {

std::int16_t plus(std::int16_t value, int delta) {
  return static_cast<std::int16_t>(value + delta);
}

// The cursor left the line at its end (start): onto the next (previous) row, or the view scrolls.
void nextRow(Kt7& kt) {
  ViewState& s = kt.view;
  if (s.CursorRow < s.LastRow)
    ++s.CursorRow;
  else
    scrollViewUp(kt);
}

void previousRow(Kt7& kt) {
  ViewState& s = kt.view;
  if (s.CursorRow > s.FirstRow)
    --s.CursorRow;
  else
    scrollViewDown(kt);
}

// The hexadecimal column of the last byte's low nibble.
int lastHexColumn(const ViewState& s) {
  return s.HexStartColumn + 3 * (s.BytesPerLine - 1) + 1;
}

}  // namespace

void stepRight(Kt7& kt) {
  ViewState& s = kt.view;
  if (s.AsciiEntry == 0) {
    if (s.CursorHexColumn < lastHexColumn(s)) {
      if (s.LowNibble == 1) {
        s.CursorHexColumn = plus(s.CursorHexColumn, 1);
        s.LowNibble = 0;
        ++kt.store.CurrentAddress;
        s.CursorAsciiColumn = plus(s.CursorAsciiColumn, 1);
        normalizeCurrentAddress(kt);
      } else {
        s.LowNibble = 1;
      }
      s.CursorHexColumn = plus(s.CursorHexColumn, 1);
    } else {
      ++kt.store.CurrentAddress;
      normalizeCurrentAddress(kt);
      s.CursorHexColumn = s.HexStartColumn;
      s.CursorAsciiColumn = s.AsciiStartColumn;
      s.LowNibble = 0;
      nextRow(kt);
    }
    placeEditCursor(kt);
    return;
  }
  ++kt.store.CurrentAddress;
  normalizeCurrentAddress(kt);
  if (s.CursorAsciiColumn < s.AsciiStartColumn + s.BytesPerLine - 1) {
    s.CursorAsciiColumn = plus(s.CursorAsciiColumn, 1);
    s.CursorHexColumn = plus(s.CursorHexColumn, 3);
  } else {
    s.CursorAsciiColumn = s.AsciiStartColumn;
    s.CursorHexColumn = plus(s.HexStartColumn, s.LowNibble);
    nextRow(kt);
  }
  placeEditCursor(kt);
}

void stepLeft(Kt7& kt) {
  ViewState& s = kt.view;
  if (s.AsciiEntry == 0) {
    if (s.CursorHexColumn > s.HexStartColumn) {
      if (s.LowNibble == 0) {
        s.CursorHexColumn = plus(s.CursorHexColumn, -1);
        --kt.store.CurrentAddress;
        s.LowNibble = 1;
        s.CursorAsciiColumn = plus(s.CursorAsciiColumn, -1);
        normalizeCurrentAddress(kt);
      } else {
        s.LowNibble = 0;
      }
      s.CursorHexColumn = plus(s.CursorHexColumn, -1);
    } else {
      --kt.store.CurrentAddress;
      normalizeCurrentAddress(kt);
      s.CursorHexColumn = plus(s.CursorHexColumn, 3 * (s.BytesPerLine - 1) + 1);
      s.LowNibble = 1;
      s.CursorAsciiColumn = plus(s.CursorAsciiColumn, s.BytesPerLine - 1);
      previousRow(kt);
    }
    placeEditCursor(kt);
    return;
  }
  --kt.store.CurrentAddress;
  normalizeCurrentAddress(kt);
  if (s.CursorAsciiColumn > s.AsciiStartColumn) {
    s.CursorAsciiColumn = plus(s.CursorAsciiColumn, -1);
    s.CursorHexColumn = plus(s.CursorHexColumn, -3);
  } else {
    s.CursorAsciiColumn = plus(s.AsciiStartColumn, s.BytesPerLine - 1);
    s.CursorHexColumn = plus(s.HexStartColumn, 3 * (s.BytesPerLine - 1) + s.LowNibble);
    previousRow(kt);
  }
  placeEditCursor(kt);
}

void snapToHighNibble(Kt7& kt) {
  ViewState& s = kt.view;
  if (s.AsciiEntry == 0 && s.LowNibble == 1) {
    s.LowNibble = 0;
    s.CursorHexColumn = plus(s.CursorHexColumn, -1);
  }
}

}  // namespace kt7
