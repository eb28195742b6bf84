/*
 * Finds the record behind the current selection from its parameter code pointer alone, trying the
 * default device, then the built-in catalogue, then the operator's own records.
 */
#include "production/selected_record.h"

#include "catalogue/device_catalogue.h"
#include "catalogue/user_devices.h"
#include "core/kt7.h"

namespace kt7 {
namespace {

constexpr int kDefaultRecord = 40;

}  // namespace

int selectedRecordIndex(const Kt7& kt) {
  const char* code = kt.selection.parameterCode;
  if (code == nullptr) return -1;
  // Compares addresses, so a copy of the same text elsewhere would not match.
  if (code == defaultDevice().parameterCode) return kDefaultRecord;
  // The selection keeps the catalogue's own text, so its address names the record.
  for (int i = 0; i < kEndRecord; ++i)
    if (catalogueRecord(i).parameterCode == code) return i;
  return -1;
}

const DeviceRecord* selectedRecord(const Kt7& kt) {
  // Answered before the index lookup, which would give 40 and so the catalogue's record instead of
  // the default device's own.
  if (kt.selection.parameterCode == defaultDevice().parameterCode) return &defaultDevice();
  int i = selectedRecordIndex(kt);
  if (i >= 0) return &catalogueRecord(i);
  const UserDevice* user = selectedUserDevice(kt);
  return user ? &user->record : nullptr;
}

const UserDevice* selectedUserDevice(const Kt7& kt) {
  return userDeviceOfCode(kt.options.userDevices.get(), kt.selection.parameterCode);
}

}  // namespace kt7
