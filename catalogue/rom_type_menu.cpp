#include "catalogue/rom_type_menu.h"

#include <cstdint>

#include "catalogue/device_catalogue.h"
#include "catalogue/device_record_apply.h"
#include "catalogue/device_setup.h"
#include "catalogue/status_panel.h"
#include "core/kt7.h"
#include "platform/console/attributes.h"
#include "screen/screen.h"
#include "screen/scroll_list.h"

namespace kt7 {
namespace {

constexpr int kRomTypeRows = 13;    // rows 3 to 15
constexpr int kAlgorithmRows = 12;  // rows 4 to 15
constexpr int kRomTypeWidth = 47;
constexpr int kAlgorithmWidth = 44;

// Both lists scroll columns 3 to 49 of the menu panel and highlight 47 cells of a row.
ScrollList panelList(int top, int rows, int count) {
  return {.top = top,
          .rows = rows,
          .left = 3,
          .right = 49,
          .highlightCol = 3,
          .highlightWidth = 47,
          .count = count};
}

void drawRomTypeTitle(Kt7& kt) {
  writeText(kt, 2, 3, " Select ROM type ", 17, platform::kTextAttr);
  paintSpan(kt, 2, 3, 38, platform::kFrameAttr, true);
}

void drawAlgorithmHeader(Kt7& kt) {
  writeText(kt, 2, 3, " Select algolithm                           ", 44, platform::kTextAttr);
  paintSpan(kt, 2, 3, 38, platform::kFrameAttr, true);
  writeText(kt, 3, 3, "algolithm     Vpp    Vcc  Puls_W  ADD  Retry ", 45, platform::kLabelAttr);
}

// The visible records, and blanks below them down to row 15.
void drawAlgorithmRows(Kt7& kt, const ScrollList& list) {
  drawListRows(kt, list);
  for (int row = list.top + visibleRows(list); row <= 15; ++row)
    writeText(kt, row, 3, "                                              ", 46,
              platform::kTextAttr);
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
    kt.selection.by = SelectedBy::kMenu;
    refreshStatusPanel(kt);
    return true;
  }
  return selectAlgorithm(kt, entry.firstRecord, entry.count) >= 0;
}

}  // namespace

void selectRomType(Kt7& kt) {
  ScrollList list = panelList(3, kRomTypeRows, kRomTypeCount);
  list.drawEntry = [](ScreenContext& k, int row, int entry) {
    writeText(k, row, 3, romTypeEntry(entry).text, kRomTypeWidth, platform::kTextAttr);
  };
  drawRomTypeTitle(kt);
  drawListRows(kt, list);
  for (;;) {
    switch (scanCodeOf(listKey(kt, list))) {
      case kScanEsc:
        return;
      case kScanEnter:
        if (chooseRomType(kt, list.cursor)) return;
        // The algorithm list or a message box has covered the menu.
        drawRomTypeTitle(kt);
        drawListRows(kt, list);
        break;
      default:
        break;
    }
  }
}

int selectAlgorithm(Kt7& kt, int first, int count) {
  ScrollList list = panelList(4, kAlgorithmRows, count);
  list.drawEntry = [first](ScreenContext& k, int row, int entry) {
    writeText(k, row, 3, catalogueRecord(first + entry).algorithmLine, kAlgorithmWidth,
              platform::kTextAttr);
  };
  drawAlgorithmHeader(kt);
  drawAlgorithmRows(kt, list);
  for (;;) {
    switch (scanCodeOf(listKey(kt, list))) {
      case kScanEsc:
        return -1;
      case kScanEnter: {
        const DeviceRecord& record = catalogueRecord(first + list.cursor);
        if (setUpDevice(kt, record.parameterCode) == 0) {
          applyDeviceRecord(kt, record.partName, record.algorithmLine, record.parameterCode);
          kt.selection.by = SelectedBy::kMenu;
          refreshStatusPanel(kt);
          return list.cursor;
        }
        // The "Can not set up." box covered rows 12 to 15.
        drawAlgorithmRows(kt, list);
        break;
      }
      default:
        break;
    }
  }
}

}  // namespace kt7
