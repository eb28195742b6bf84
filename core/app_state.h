#pragma once
// The one program-wide record of settings and shared state, with the defaults of a fresh start.
// Every subsystem reads and writes its fields directly; nothing of it is ever saved.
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

  std::int16_t BlockMask = 0x00FF;       // block length minus one of the programmer's block mode
  std::int16_t SectorProtectMode = 0;    // 0 none; 1 protect, 2 unprotect
  std::int16_t BusSize = 1;              // bytes per target bus word: 1, 2 or 4
  std::int16_t RomNumber = 0;            // lane of the target bus
  std::int16_t WordDevice = 0;           // the selected device is 16 bits wide
  std::int32_t DeviceEnd = 0x1FFFF;      // last address of the selected device
  std::uint16_t CheckSum = 0;            // shown as Check_Sum
  std::int32_t LinkSpeed = 9600;         // bits per second, shown as Baud_Rate
  std::int16_t SpeedTableRow = 0;        // row of the speed table in use; never changed
  std::int16_t SpeedIndex = 0;           // entry of that row in use
  std::uint16_t PortBase = 0x3F8;        // UART base address of the port in use
  std::uint16_t LineStatusPort = 0x3FD;  // PortBase + 5
  std::int16_t IrqVector = 0x0C;         // interrupt vector of the port's IRQ
  std::int16_t IrqMask = 0x10;           // interrupt controller mask bit of the port's IRQ

  std::int16_t BatchMode = 0;
  std::int32_t BatchArg1 = 0;  // first number of a batch command (start or load address)
  std::int32_t BatchArg2 = 0;  // second number (end address)
  std::int32_t BatchArg3 = 0;  // third number (buffer start)

  std::int32_t DelayCalibration = 600;  // busy-loop passes per delay unit
  std::int16_t BlockModeOn = 0;         // the programmer accepted block mode
  std::int16_t FirmwareVersion = 0;     // programmer firmware version; 0 when it gave none
  std::int16_t DeviceTypeCode = 0;      // first two hexadecimal characters of the ParameterCode
  std::int32_t BufferTop = 0xFFFF;      // last address of the buffer in use

  std::uint16_t CurrentKey = 0;       // KeyCode the main loop dispatches next
  std::int16_t CurrentChar = 0;       // its character part
  const char* FileNameArg = nullptr;  // file name of a batch L or S command
  std::int32_t SpillFreeBytes = 0;    // free bytes on the spill file's drive, at most 32 MiB
  std::string SpillDir;               // TMP without its trailing backslash
  int SpillHandle = -1;               // the open spill file
  // The buffer store's 65,536-byte window, to read: the store alone writes into it.
  const std::uint8_t* BufferWindow = nullptr;
  std::uint8_t* FileWorkArea = nullptr;  // 16,384-byte work block of the file readers and writers
  std::int32_t BusyCounter = 0;          // countdown of busy waits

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

  // The buffer store's window over the spill file.
  std::int32_t WindowStart = 0;
  std::int32_t WindowSize = 0x10000;
  std::int32_t WindowEnd = 0xFFFF;
  std::int32_t SpillExtent = 0xFFFF;
  std::int16_t WindowDirty = 0;

  // Files.
  std::string FileName;  // last loaded file, without its directory
  std::int32_t LoadStart = 0;
  std::int32_t LoadEnd = 0;

  // The buffer view.
  std::int32_t CurrentAddress = 0;
  std::int16_t FirstRow = 0, LastRow = 0, ViewLines = 0, CursorRow = 0;  // set by layoutView
  std::int16_t BytesPerLine = 16;
  std::int16_t HexStartColumn = 11, CursorHexColumn = 11;
  std::int16_t AsciiStartColumn = 61, CursorAsciiColumn = 61;
  std::int16_t LowNibble = 0, AsciiEntry = 0;
  std::int16_t FlexLayout = 0, FlexSetting = 0;
  std::int16_t DecimalRadix = 0, DecimalSetting = 0, DecimalDigit = 0;
  std::int16_t LinesSetting = 16, ColumnsSetting = 16;
  std::int16_t FullScreenEditor = 0;
  std::int16_t EditorInactive = 1;
};

}  // namespace kt7
