#include "catalogue/device_record_apply.h"

#include <cstddef>

#include "catalogue/parameter_code.h"
#include "catalogue/voltage_letters.h"
#include "core/kt7.h"

namespace kt7 {
namespace {

// `count` characters of `text` from `from`, always terminated; a text that ends early leaves
// the rest empty.
template <std::size_t N>
void takeField(char (&field)[N], const char* text, int from, int count) {
  static_assert(N > 0);
  int i = 0;
  for (; i < count && i < static_cast<int>(N) - 1 && text[from + i] != 0; ++i)
    field[i] = text[from + i];
  field[i] = 0;
}

}  // namespace

void applyDeviceRecord(Kt7& kt, const char* partName, const char* algorithmLine,
                       const char* parameterCode) {
  AppState& s = kt.state;
  // Before the first device the stored range (0 to 0x7FFF) belongs to none: a first device of
  // the initial DeviceEnd's size (128 KiB) would otherwise keep it, and a batch W would write a
  // quarter of the chip.
  const bool firstDevice = kt.device.DeviceName[0] == 0;
  takeField(kt.device.DeviceName, partName, 0, sizeof kt.device.DeviceName - 1);
  kt.device.DeviceTypeCode = static_cast<std::int16_t>(typeCodeOf(parameterCode));
  kt.device.SectorCount = sectorCountOf(parameterCode);

  takeField(kt.device.AlgorithmLabel, algorithmLine, 0, 12);
  takeField(kt.device.VppText, algorithmLine, 14, 5);
  takeField(kt.device.VccText, algorithmLine, 21, 5);
  takeField(kt.device.PulseText, algorithmLine, 27, 5);
  takeField(kt.device.AddPulseText, algorithmLine, 33, 6);

  for (int i = 0; i < 3; ++i) kt.device.VerifyVolt[i] = voltageOfLetter(parameterCode[kVerifyPosition + i]);
  kt.device.DeviceFlagChar = parameterCode[kFlagPosition];

  // A selection always brings the bus back to the device's own width.
  if (isWordCode(parameterCode)) {
    kt.device.WordDevice = 1;
    kt.device.BusSize = 2;
  } else {
    kt.device.WordDevice = 0;
    kt.device.BusSize = 1;
  }

  std::int32_t oldEnd = kt.device.DeviceEnd;
  kt.device.RomNumber = 0;
  kt.device.DeviceEnd = deviceSizeOf(parameterCode) - 1;
  if (kt.store.BufferTop < kt.device.DeviceEnd) kt.store.BufferTop = kt.device.DeviceEnd;
  // A device of the same size keeps the range the operator stored.
  if (kt.device.DeviceEnd != oldEnd || firstDevice) {
    s.RangeStart = 0;
    s.RangeEnd = kt.device.DeviceEnd;
    s.RangeBufferStart = 0;
  }

  bool wordFlash = kt.device.DeviceTypeCode >= 0xE8 && kt.device.DeviceTypeCode <= 0xEA;
  kt.device.SectorProtectMode = (wordFlash && kt.link.FirmwareVersion >= 38) ? 1 : 0;

  // A new selection has read no ID of its own yet; its caller says how it was chosen.
  kt.selection = DeviceSelection{};
  kt.selection.parameterCode = parameterCode;
}

}  // namespace kt7
