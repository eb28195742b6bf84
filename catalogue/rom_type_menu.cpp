#include "catalogue/rom_type_menu.h"

#include <algorithm>
#include <cstdint>

#include "catalogue/device_catalogue.h"
#include "catalogue/device_record_apply.h"
#include "catalogue/device_setup.h"
#include "catalogue/status_panel.h"
#include "core/kt7.h"
#include "screen/screen.h"

namespace kt7 {
namespace {

constexpr std::uint8_t kScanEsc = 0x01;
constexpr std::uint8_t kScanEnter = 0x1C;
constexpr std::uint8_t kScanUp = 0x48;
constexpr std::uint8_t kScanDown = 0x50;

constexpr int kRomTypeRows = 13;    // rows 3 to 15
constexpr int kAlgorithmRows = 12;  // rows 4 to 15
constexpr int kRomTypeWidth = 47;
constexpr int kAlgorithmWidth = 44;

std::uint8_t nextScanCode(Kt7& kt) {
  while (!keyReady(kt)) waitInput(kt);
  return static_cast<std::uint8_t>(readKey(kt) >> 8);
}

// The cursor row is highlighted only while the key is awaited.
std::uint8_t keyOnHighlightedRow(Kt7& kt, int row) {
  paintSpan(kt, row, 3, 47, 7, true);
  std::uint8_t scan = nextScanCode(kt);
  paintSpan(kt, row, 3, 47, 7, false);
  return scan;
}

void writeRomTypeLine(Kt7& kt, int row, int entry) {
  writeText(kt, row, 3, romTypeEntry(entry).text, kRomTypeWidth, 0x07);
}

void writeAlgorithmLine(Kt7& kt, int row, int record) {
  writeText(kt, row, 3, catalogueRecord(record).algorithmLine, kAlgorithmWidth, 0x07);
}

void drawRomTypeMenu(Kt7& kt, int index, int listRow) {
  writeText(kt, 2, 3, " Select ROM type ", 17, 0x07);
  paintSpan(kt, 2, 3, 38, 3, true);
  for (int j = 0; j < kRomTypeRows; ++j) writeRomTypeLine(kt, 3 + j, index - listRow + j);
}

void drawAlgorithmHeader(Kt7& kt) {
  writeText(kt, 2, 3, " Select algolithm                           ", 44, 0x07);
  paintSpan(kt, 2, 3, 38, 3, true);
  writeText(kt, 3, 3, "algolithm     Vpp    Vcc  Puls_W  ADD  Retry ", 45, 0x02);
}

void drawAlgorithmRows(Kt7& kt, int first, int index, int listRow, int visible) {
  for (int j = 0; j < visible; ++j) writeAlgorithmLine(kt, 4 + j, first + index - listRow + j);
  for (int row = 4 + visible; row <= 15; ++row)
    writeText(kt, row, 3, "                                              ", 46, 0x07);
}

// Enter on a line of the ROM type list: true when a device has been selected.
bool chooseRomType(Kt7& kt, int index) {
  if (index == 0) return autoSelectById(kt, 0) >= 0;
  const RomTypeEntry& entry = romTypeEntry(index);
  if (entry.direct) {
    // A direct line selects its record even when the programmer refused the set-up.
    const DeviceRecord& record = catalogueRecord(entry.firstRecord);
    setUpDevice(kt, record.parameterCode);
    applyDeviceRecord(kt, record.partName, record.algorithmLine, record.parameterCode);
    refreshStatusPanel(kt);
    return true;
  }
  return selectAlgorithm(kt, entry.firstRecord, entry.count) >= 0;
}

}  // namespace

void selectRomType(Kt7& kt) {
  int index = 0;
  int listRow = 0;
  drawRomTypeMenu(kt, index, listRow);
  for (;;) {
    switch (keyOnHighlightedRow(kt, 3 + listRow)) {
      case kScanEsc:
        return;
      case kScanUp:
        if (listRow > 0) {
          --listRow;
          --index;
        } else if (index > 0) {
          --index;
          scrollWindowDown(kt, 3, 3, 15, 49);
          writeRomTypeLine(kt, 3, index);
        }
        break;
      case kScanDown:
        if (listRow < kRomTypeRows - 1) {
          ++listRow;
          ++index;
        } else if (index < kRomTypeCount - 1) {
          ++index;
          scrollWindowUp(kt, 3, 3, 15, 49);
          writeRomTypeLine(kt, 15, index);
        }
        break;
      case kScanEnter:
        if (chooseRomType(kt, index)) return;
        // The algorithm list or a message box has covered the menu.
        drawRomTypeMenu(kt, index, listRow);
        break;
      default:
        break;
    }
  }
}

int selectAlgorithm(Kt7& kt, int first, int count) {
  int index = 0;
  int listRow = 0;
  const int visible = std::min(count, kAlgorithmRows);
  drawAlgorithmHeader(kt);
  drawAlgorithmRows(kt, first, index, listRow, visible);
  for (;;) {
    switch (keyOnHighlightedRow(kt, 4 + listRow)) {
      case kScanEsc:
        return -1;
      case kScanUp:
        if (listRow > 0) {
          --listRow;
          --index;
        } else if (index > 0) {
          --index;
          scrollWindowDown(kt, 4, 3, 15, 49);
          writeAlgorithmLine(kt, 4, first + index);
        }
        break;
      case kScanDown:
        if (listRow < visible - 1) {
          ++listRow;
          ++index;
        } else if (index < count - 1 && count > kAlgorithmRows) {
          ++index;
          scrollWindowUp(kt, 4, 3, 15, 49);
          writeAlgorithmLine(kt, 15, first + index);
        }
        break;
      case kScanEnter: {
        const DeviceRecord& record = catalogueRecord(first + index);
        if (setUpDevice(kt, record.parameterCode) == 0) {
          applyDeviceRecord(kt, record.partName, record.algorithmLine, record.parameterCode);
          refreshStatusPanel(kt);
          return index;
        }
        // The "Can not set up." box covered rows 12 to 15.
        drawAlgorithmRows(kt, first, index, listRow, visible);
        break;
      }
      default:
        break;
    }
  }
}

}  // namespace kt7
