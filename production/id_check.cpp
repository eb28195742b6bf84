#include "production/id_check.h"

#include <cstdio>
#include <ostream>
#include <string>

#include "catalogue/chip_id.h"
#include "catalogue/device_catalogue.h"
#include "catalogue/device_setup.h"
#include "core/kt7.h"
#include "production/refusal_box.h"
#include "production/selected_record.h"

namespace kt7 {
int checkChipId(Kt7& kt) {
  DeviceSelection& sel = kt.selection;
  if (sel.by != SelectedBy::kName && sel.by != SelectedBy::kMenu) return 0;
  const DeviceRecord* record = selectedRecord(kt);
  if (record == nullptr) return 0;
  if (record->deviceId == 0) {
    if (!sel.idChecked && !kt.pc.quiet)
      kt.pc.err << "kt7: warning: " << record->partName
                << " has no ID code in the catalogue; its ID is not checked\n";
    sel.idChecked = true;
    return 0;
  }
  char expected[8];
  std::snprintf(expected, sizeof expected, "%02X%04X", record->makerId & 0xFF,
                static_cast<unsigned>(record->deviceId));
  std::string found;
  int read = readChipId(kt, found);
  if (read < 0) return -1;
  if (read > 0) found = kNoIdRead;
  // The ID command leaves the programmer set up for nothing in particular.
  const std::string idRead = found;
  if (setUpDevice(kt, sel.parameterCode) != 0) return -1;
  sel.idRead = idRead;
  if (idRead == expected) return 0;
  std::string line = std::string("expected ") + expected + ", found " + idRead;
  showMessageBox(kt, kRefusalBox, {line.c_str(), "Press any key."});
  return -1;
}

}  // namespace kt7
