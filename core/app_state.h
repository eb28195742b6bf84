#pragma once
// The program state's fields that the layers above buffer/ share (the main menu and batch mode,
// the stored range, the selected device, the file name), with the defaults of a fresh start.
// The screen's, the link's, the store's and the view's fields are in their own records
// (ScreenState, LinkState, BufferStore, ViewState); nothing of it is ever saved.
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

  std::int16_t SectorProtectMode = 0;  // 0 none; 1 protect, 2 unprotect
  std::int16_t BusSize = 1;            // bytes per target bus word: 1, 2 or 4
  std::int16_t RomNumber = 0;          // lane of the target bus
  std::int16_t WordDevice = 0;         // the selected device is 16 bits wide
  std::int32_t DeviceEnd = 0x1FFFF;    // last address of the selected device

  std::int16_t BatchMode = 0;
  std::int32_t BatchArg1 = 0;  // first number of a batch command (start or load address)
  std::int32_t BatchArg2 = 0;  // second number (end address)
  std::int32_t BatchArg3 = 0;  // third number (buffer start)

  std::int16_t DeviceTypeCode = 0;  // first two hexadecimal characters of the ParameterCode

  std::uint16_t CurrentKey = 0;       // KeyCode the main loop dispatches next
  std::int16_t CurrentChar = 0;       // its character part
  const char* FileNameArg = nullptr;  // file name of a batch L or S command

  // The selected device.
  char DeviceName[13] = "";
  char AlgorithmLabel[13] = "";
  char VppText[6] = "";
  char VccText[6] = "";
  char PulseText[6] = "";
  char AddPulseText[7] = "";
  float VerifyVolt[3] = {0, 0, 0};
  std::uint16_t SectorCount = 0;
  char DeviceFlagChar = 0;
  std::int32_t DeviceStart = 0;

  // Files.
  std::string FileName;  // last loaded file, without its directory
};

}  // namespace kt7
