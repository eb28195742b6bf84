#pragma once
// The buffer view's fields of the program state (editor/ writes them; the main loop reads some):
// where the view lies on the screen, where the cursor is in it, and the layout settings.
// Whether the view fills the screen is the screen's (ScreenState::FullScreenEditor), the address
// it shows the store's (BufferStore::CurrentAddress).
#include <cstdint>

namespace kt7 {

struct ViewState {
  std::int16_t FirstRow = 0, LastRow = 0, ViewLines = 0, CursorRow = 0;  // set by layoutView
  std::int16_t BytesPerLine = 16;
  std::int16_t HexStartColumn = 11, CursorHexColumn = 11;
  std::int16_t AsciiStartColumn = 61, CursorAsciiColumn = 61;
  std::int16_t LowNibble = 0, AsciiEntry = 0;
  std::int16_t FlexLayout = 0, FlexSetting = 0;
  std::int16_t DecimalRadix = 0, DecimalSetting = 0, DecimalDigit = 0;
  std::int16_t LinesSetting = 16, ColumnsSetting = 16;
  std::int16_t EditorInactive = 1;
};

}  // namespace kt7
