#pragma once
// The selected device's fields of the program state (catalogue/ writes them; the layers above
// read them): its names and voltages as the catalogue gives them, its size and width, the bus it
// sits on. How it came to be chosen is beside it (DeviceSelection).
#include <cstdint>

namespace kt7 {

struct DeviceState {
  char DeviceName[13] = "";
  char AlgorithmLabel[13] = "";
  char VppText[6] = "";
  char VccText[6] = "";
  char PulseText[6] = "";
  char AddPulseText[7] = "";
  float VerifyVolt[3] = {0, 0, 0};
  std::uint16_t SectorCount = 0;
  char DeviceFlagChar = 0;
  std::int16_t DeviceTypeCode = 0;  // first two hexadecimal characters of the ParameterCode
  std::int16_t WordDevice = 0;      // the selected device is 16 bits wide
  std::int32_t DeviceStart = 0;
  std::int32_t DeviceEnd = 0x1FFFF;    // last address of the selected device
  std::int16_t BusSize = 1;            // bytes per target bus word: 1, 2 or 4
  std::int16_t RomNumber = 0;          // lane of the target bus
  std::int16_t SectorProtectMode = 0;  // 0 none; 1 protect, 2 unprotect
};

}  // namespace kt7
