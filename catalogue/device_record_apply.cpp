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
  const bool firstDevice = s.DeviceName[0] == 0;
  takeField(s.DeviceName, partName, 0, sizeof s.DeviceName - 1);
  s.DeviceTypeCode = static_cast<std::int16_t>(typeCodeOf(parameterCode));
  s.SectorCount = sectorCountOf(parameterCode);

  takeField(s.AlgorithmLabel, algorithmLine, 0, 12);
  takeField(s.VppText, algorithmLine, 14, 5);
  takeField(s.VccText, algorithmLine, 21, 5);
  takeField(s.PulseText, algorithmLine, 27, 5);
  takeField(s.AddPulseText, algorithmLine, 33, 6);

  for (int i = 0; i < 3; ++i) s.VerifyVolt[i] = voltageOfLetter(parameterCode[16 + i]);
  s.DeviceFlagChar = parameterCode[19];

  // A selection always brings the bus back to the device's own width.
  if (isWordCode(parameterCode)) {
    s.WordDevice = 1;
    s.BusSize = 2;
  } else {
    s.WordDevice = 0;
    s.BusSize = 1;
  }

  std::int32_t oldEnd = s.DeviceEnd;
  s.RomNumber = 0;
  s.DeviceEnd = deviceSizeOf(parameterCode) - 1;
  if (kt.store.BufferTop < s.DeviceEnd) kt.store.BufferTop = s.DeviceEnd;
  // A device of the same size keeps the range the operator stored.
  if (s.DeviceEnd != oldEnd || firstDevice) {
    s.RangeStart = 0;
    s.RangeEnd = s.DeviceEnd;
    s.RangeBufferStart = 0;
  }

  bool wordFlash = s.DeviceTypeCode >= 0xE8 && s.DeviceTypeCode <= 0xEA;
  s.SectorProtectMode = (wordFlash && kt.link.FirmwareVersion >= 38) ? 1 : 0;

  // A new selection has read no ID of its own yet; its caller says how it was chosen.
  kt.selection = DeviceSelection{};
  kt.selection.parameterCode = parameterCode;
}

}  // namespace kt7
