#pragma once
// The program state's fields that the layers above buffer/ share (the main menu and batch mode,
// the stored range, the file name), with the defaults of a fresh start. The screen's, the
// link's, the store's, the selected device's and the view's fields are in their own records
// (ScreenState, LinkState, BufferStore, DeviceState, ViewState); nothing of it is saved.
#include <cstdint>
#include <string>

namespace kt7 {

struct AppState {
  // Main menu and batch mode.
  std::int16_t MenuItem = 0;       // selected main-menu item, 0 to 13
  std::int16_t LastOperation = 1;  // item of the last chip operation that succeeded; REPEAT runs it
  std::int16_t RepeatPending = 0;  // 1 while REPEAT runs LastOperation
  std::int16_t DirectRange = 0;    // 1: run on the stored range without asking (Shift+Enter, batch)

  // The stored operation range.
  std::int32_t RangeStart = 0;
  std::int32_t RangeEnd = 0x7FFF;
  std::int32_t RangeBufferStart = 0;

  std::int16_t BatchMode = 0;
  std::int32_t BatchArg1 = 0;  // first number of a batch command (start or load address)
  std::int32_t BatchArg2 = 0;  // second number (end address)
  std::int32_t BatchArg3 = 0;  // third number (buffer start)

  std::uint16_t CurrentKey = 0;       // KeyCode the main loop dispatches next
  std::int16_t CurrentChar = 0;       // its character part
  const char* FileNameArg = nullptr;  // file name of a batch L or S command

  // Files.
  std::string FileName;  // last loaded file, without its directory
};

}  // namespace kt7
