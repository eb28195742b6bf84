#pragma once
// The link's fields of the program state (link/ writes them; the layers above read them): the
// speed in use, block mode, the programmer's firmware, the delay calibration and the port.
#include <cstdint>

namespace kt7 {

struct LinkState {
  std::int32_t LinkSpeed = 9600;        // bits per second, shown as Baud_Rate
  std::int16_t SpeedTableRow = 0;       // row of the speed table in use; never changed
  std::int16_t SpeedIndex = 0;          // entry of that row in use
  std::int16_t BlockMask = 0x00FF;      // block length minus one of the programmer's block mode
  std::int16_t BlockModeOn = 0;         // the programmer accepted block mode
  std::int16_t FirmwareVersion = 0;     // programmer firmware version; 0 when it gave none
  std::uint16_t PortBase = 0x3F8;       // UART base address of the port in use
  std::uint16_t CheckSum = 0;           // shown as Check_Sum
  std::int32_t DelayCalibration = 600;  // busy-loop passes per delay unit
  std::int32_t BusyCounter = 0;         // countdown of busy waits
};

}  // namespace kt7
