#include "catalogue/device_setup.h"

#include <strings.h>
#include <cctype>
#include <cstdio>
#include <cstring>

#include "catalogue/chip_id.h"
#include "catalogue/device_catalogue.h"
#include "catalogue/device_record_apply.h"
#include "catalogue/parameter_code.h"
#include "catalogue/status_panel.h"
#include "catalogue/user_devices.h"
#include "core/kt7.h"
#include "core/protocol_words.h"
#include "link/command_link.h"
#include "link/program_upload.h"
#include "link/verbose_note.h"
#include "screen/message_box.h"

namespace kt7 {
namespace {

// Framed messages of two lines; one key closes them and the area is cleared again.
constexpr MessageBox kSetUpRefusedBox = {
    .clear = {12, 2, 15, 49}, .rim = {12, 2, 15, 49}, .row = 13, .col = 3, .clearAfter = true};
constexpr MessageBox kNoIdMatchBox = {
    .clear = {4, 8, 7, 48}, .rim = {4, 8, 7, 47}, .row = 5, .col = 10, .clearAfter = true};

bool samePart(const char* a, const char* b) {
  return strcasecmp(a, b) == 0;
}

// Record `index`, or the one `variant` places further on when it is a variant of the same part.
int variantOf(int index, int variant) {
  int other = index + variant;
  if (other >= 0 && other < kEndRecord &&
      samePart(catalogueRecord(other).partName, catalogueRecord(index).partName))
    return other;
  return index;
}

void applyRecord(Kt7& kt, const DeviceRecord& record) {
  applyDeviceRecord(kt, record.partName, record.algorithmLine, record.parameterCode);
  refreshStatusPanel(kt);
}

}  // namespace

int setUpDevice(Kt7& kt, const char* code) {
  char command[kReplySize];
  std::snprintf(command, sizeof command, "%c%s", protocol::kSetUp, code);
  char reply[kReplySize];
  if (sendCommand(kt, command) != 0 || readReply(kt, reply) != 0) {
    noteVerbose(kt, std::string("device set-up \"") + command + "\": no answer");
    pingProgrammer(kt);
    return -1;
  }
  if (std::strcmp(reply, command) != 0) {
    noteVerbose(kt, std::string("device set-up \"") + command + "\": refused, the answer was \"" +
                        printableCommand(reply) + "\"");
    showMessageBox(kt, kSetUpRefusedBox, {"Can not set up.", "Press any key."});
    return -1;
  }
  // The upload reports its own failures; the set-up stands either way.
  const bool upload = needsUpload(code);
  noteVerbose(kt, std::string("device set-up \"") + command + "\": taken" +
                      (upload ? ", the device-side program follows" : ""));
  if (upload) uploadProgram(kt, static_cast<std::int16_t>(typeCodeOf(code)));
  return 0;
}

int autoSelectById(Kt7& kt, int variant) {
  std::string id;
  int read = readChipId(kt, id);
  if (read < 0) return -1;

  // An answer too short to hold the six digits matches no record.
  if (read == 0) {
    std::uint16_t maker = parseDigits(id.c_str(), 2, 16);
    std::uint16_t device = parseDigits(id.c_str() + 2, 4, 16);
    for (int i = 0; !isEndRecord(catalogueRecord(i)); ++i) {
      const DeviceRecord& found = catalogueRecord(i);
      if (found.makerId != maker || found.deviceId != device) continue;
      // A refused variant resumes the scan after the variant itself.
      i = variantOf(i, variant);
      const DeviceRecord& chosen = catalogueRecord(i);
      if (setUpDevice(kt, chosen.parameterCode) == 0) {
        applyRecord(kt, chosen);
        kt.selection.by = SelectedBy::kId;
        kt.selection.idRead = id;
        return i;
      }
    }
    // The operator's own records only when no built-in record would do.
    const UserDevice* user = findUserDeviceById(kt.options.userDevices.get(), maker, device);
    if (user != nullptr && setUpDevice(kt, user->record.parameterCode) == 0) {
      applyRecord(kt, user->record);
      kt.selection.by = SelectedBy::kId;
      kt.selection.idRead = id;
      return kCatalogueSize;
    }
  }
  showMessageBox(kt, kNoIdMatchBox, {"Can not setting by ID code.", "Press any key."});
  return -1;
}

int selectByName(Kt7& kt, const char* name, int variant) {
  int i = 0;
  while (!samePart(catalogueRecord(i).partName, name) && catalogueRecord(i).partName[0] != '0') ++i;
  // The end record's name begins with "0": it ends the scan and is never chosen. Then the
  // operator's own records, each of a name of its own (no variants).
  const UserDevice* user = nullptr;
  if (catalogueRecord(i).partName[0] == '0') {
    user = findUserDevice(kt.options.userDevices.get(), name);
    if (user == nullptr) return -1;
  }
  const DeviceRecord& chosen = user ? user->record : catalogueRecord(variantOf(i, variant));
  if (setUpDevice(kt, chosen.parameterCode) == 0) {
    applyRecord(kt, chosen);
    kt.selection.by = SelectedBy::kName;
  }
  return 0;
}

void selectDefaultDevice(Kt7& kt) {
  const DeviceRecord& device = defaultDevice();
  setUpDevice(kt, device.parameterCode);
  applyRecord(kt, device);
}

}  // namespace kt7
