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
  if (kt.view.CursorRow < kt.view.LastRow)
    ++kt.view.CursorRow;
  else
    scrollViewUp(kt);
}

void previousRow(Kt7& kt) {
  if (kt.view.CursorRow > kt.view.FirstRow)
    --kt.view.CursorRow;
  else
    scrollViewDown(kt);
}

// The hexadecimal column of the last byte's low nibble.
int lastHexColumn(const ViewState& s) {
  return s.HexStartColumn + 3 * (s.BytesPerLine - 1) + 1;
}

}  // namespace

void stepRight(Kt7& kt) {
  if (kt.view.AsciiEntry == 0) {
    if (kt.view.CursorHexColumn < lastHexColumn(kt.view)) {
      if (kt.view.LowNibble == 1) {
        kt.view.CursorHexColumn = plus(kt.view.CursorHexColumn, 1);
        kt.view.LowNibble = 0;
        ++kt.store.CurrentAddress;
        kt.view.CursorAsciiColumn = plus(kt.view.CursorAsciiColumn, 1);
        normalizeCurrentAddress(kt);
      } else {
        kt.view.LowNibble = 1;
      }
      kt.view.CursorHexColumn = plus(kt.view.CursorHexColumn, 1);
    } else {
      ++kt.store.CurrentAddress;
      normalizeCurrentAddress(kt);
      kt.view.CursorHexColumn = kt.view.HexStartColumn;
      kt.view.CursorAsciiColumn = kt.view.AsciiStartColumn;
      kt.view.LowNibble = 0;
      nextRow(kt);
    }
    placeEditCursor(kt);
    return;
  }
  ++kt.store.CurrentAddress;
  normalizeCurrentAddress(kt);
  if (kt.view.CursorAsciiColumn < kt.view.AsciiStartColumn + kt.view.BytesPerLine - 1) {
    kt.view.CursorAsciiColumn = plus(kt.view.CursorAsciiColumn, 1);
    kt.view.CursorHexColumn = plus(kt.view.CursorHexColumn, 3);
  } else {
    kt.view.CursorAsciiColumn = kt.view.AsciiStartColumn;
    kt.view.CursorHexColumn = plus(kt.view.HexStartColumn, kt.view.LowNibble);
    nextRow(kt);
  }
  placeEditCursor(kt);
}

void stepLeft(Kt7& kt) {
  if (kt.view.AsciiEntry == 0) {
    if (kt.view.CursorHexColumn > kt.view.HexStartColumn) {
      if (kt.view.LowNibble == 0) {
        kt.view.CursorHexColumn = plus(kt.view.CursorHexColumn, -1);
        --kt.store.CurrentAddress;
        kt.view.LowNibble = 1;
        kt.view.CursorAsciiColumn = plus(kt.view.CursorAsciiColumn, -1);
        normalizeCurrentAddress(kt);
      } else {
        kt.view.LowNibble = 0;
      }
      kt.view.CursorHexColumn = plus(kt.view.CursorHexColumn, -1);
    } else {
      --kt.store.CurrentAddress;
      normalizeCurrentAddress(kt);
      kt.view.CursorHexColumn = plus(kt.view.CursorHexColumn, 3 * (kt.view.BytesPerLine - 1) + 1);
      kt.view.LowNibble = 1;
      kt.view.CursorAsciiColumn = plus(kt.view.CursorAsciiColumn, kt.view.BytesPerLine - 1);
      previousRow(kt);
    }
    placeEditCursor(kt);
    return;
  }
  --kt.store.CurrentAddress;
  normalizeCurrentAddress(kt);
  if (kt.view.CursorAsciiColumn > kt.view.AsciiStartColumn) {
    kt.view.CursorAsciiColumn = plus(kt.view.CursorAsciiColumn, -1);
    kt.view.CursorHexColumn = plus(kt.view.CursorHexColumn, -3);
  } else {
    kt.view.CursorAsciiColumn = plus(kt.view.AsciiStartColumn, kt.view.BytesPerLine - 1);
    kt.view.CursorHexColumn =
        plus(kt.view.HexStartColumn, 3 * (kt.view.BytesPerLine - 1) + kt.view.LowNibble);
    previousRow(kt);
  }
  placeEditCursor(kt);
}

void snapToHighNibble(Kt7& kt) {
  if (kt.view.AsciiEntry == 0 && kt.view.LowNibble == 1) {
    kt.view.LowNibble = 0;
    kt.view.CursorHexColumn = plus(kt.view.CursorHexColumn, -1);
  }
}

}  // namespace kt7
