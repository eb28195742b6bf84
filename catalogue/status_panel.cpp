#include "catalogue/status_panel.h"

#include <cstdarg>
#include <cstdio>

#include "catalogue/parameter_code.h"
#include "core/kt7.h"
#include "platform/console/attributes.h"
#include "screen/screen.h"

namespace kt7 {
namespace {

constexpr const char kBlanks[] = "            ";  // 12

void blank(Kt7& kt, int row, int count) {
  writeText(kt, row, 68, kBlanks, count, platform::kTextAttr);
}

void printAt(Kt7& kt, int row, int col) {
  setTextPosition(kt, row, col);
}

// The values end before the panel's right frame, at column 79.
constexpr int kLastValueColumn = 79;

// A formatted value at (row, col), cut where its field ends: nothing of a value is drawn over
// the frame, or wraps onto the next row.
void printField(Kt7& kt, int row, int col, const char* format, ...)
    __attribute__((format(printf, 4, 5)));
void printField(Kt7& kt, int row, int col, const char* format, ...) {
  char text[96];
  va_list args;
  va_start(args, format);
  std::vsnprintf(text, sizeof text, format, args);
  va_end(args);
  printAt(kt, row, col);
  print(kt, "%.*s", kLastValueColumn - col + 1, text);
}

void verifyVoltages(Kt7& kt) {
  const float* volts = kt.device.VerifyVolt;
  blank(kt, 8, 12);
  printAt(kt, 8, 68);
  print(kt, "%1.2f", static_cast<double>(volts[0]));
  if (volts[1] > 0) {
    printAt(kt, 8, 72);
    print(kt, "|%1.2f", static_cast<double>(volts[1]));
  }
  // A third voltage turns the pair into a range from the first to the third.
  if (volts[2] > 0) {
    printAt(kt, 8, 72);
    print(kt, "-%1.2f", static_cast<double>(volts[2]));
  }
  print(kt, " V");
}

const char* busLabel(int busSize) {
  switch (busSize) {
    case 1:
      return "Byte/";
    case 2:
      return "Word/";
    case 4:
      return "Long_Word/";
    default:
      return "";
  }
}

}  // namespace

bool deviceErasable(const Kt7& kt) {
  return isErasableType(static_cast<std::uint16_t>(kt.device.DeviceTypeCode),
                        static_cast<char>(kt.device.DeviceFlagChar));
}

bool deviceProtectable(const Kt7& kt) {
  return kt.device.SectorProtectMode != 0;
}

void refreshStatusPanel(Kt7& kt) {
  const AppState& s = kt.state;
  blank(kt, 2, 12);
  writeCells(kt, 2, 68, kt.device.DeviceName, 13, platform::kTextAttr);
  writeText(kt, 3, 68, kt.device.AlgorithmLabel, 12, platform::kTextAttr);
  // The four formatted values differ in length between devices: clear them first.
  for (int row = 4; row <= 7; ++row) blank(kt, row, 12);
  printAt(kt, 4, 68);
  print(kt, "%s V", kt.device.VppText);
  printAt(kt, 5, 68);
  print(kt, "%s V", kt.device.VccText);
  printAt(kt, 6, 68);
  print(kt, "%s ms", kt.device.PulseText);
  printAt(kt, 7, 68);
  print(kt, kt.device.AddPulseText[0] == '-' ? "%s" : "%s ms", kt.device.AddPulseText);
  verifyVoltages(kt);
  printField(kt, 9, 68, "%lX-%06lX", static_cast<long>(kt.device.DeviceStart),
             static_cast<long>(kt.device.DeviceEnd));
  printField(kt, 10, 70, "%04X", kt.link.CheckSum);
  blank(kt, 11, 12);
  printAt(kt, 11, 68);
  print(kt, "%s%d", busLabel(kt.device.BusSize), kt.device.RomNumber);
  // The loaded file keeps its whole name; the panel shows what its 12 cells hold.
  blank(kt, 12, 12);
  printField(kt, 12, 68, "%s", s.FileName.c_str());
  printField(kt, 13, 70, "%06lX-", static_cast<long>(kt.store.LoadStart));
  printField(kt, 14, 73, "%06lX", static_cast<long>(kt.store.LoadEnd));
  blank(kt, 15, 10);
  printField(kt, 15, 68, "%ld bps", static_cast<long>(kt.link.LinkSpeed));

  // The full-screen editor draws its own key bar.
  if (kt.screen.FullScreenEditor != 0) return;
  writeText(kt, 25, 55, deviceErasable(kt) ? "ERASE" : "     ", 5, platform::kTextAttr);
  paintSpan(kt, 25, 55, 6, platform::kTextAttr, true);
  writeText(kt, 25, 64, deviceProtectable(kt) ? "PROTECT" : "      ", deviceProtectable(kt) ? 7 : 6,
            platform::kTextAttr);
  paintSpan(kt, 25, 64, 7, platform::kTextAttr, true);
}

}  // namespace kt7
