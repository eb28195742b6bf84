#pragma once
// The catalogue record of the selected device, for the ID check and the report.

namespace kt7 {

struct Kt7;
struct DeviceRecord;
struct UserDevice;

// The record the selection applied (a built-in one or one of the operator's own); the default
// device of start-up is record 40's copy. nullptr before any selection.
const DeviceRecord* selectedRecord(const Kt7& kt);
// Its index in the catalogue (40 for the default device), or -1 (also for a user record).
int selectedRecordIndex(const Kt7& kt);
// The operator's own record the selection applied, or nullptr (a built-in one, or none).
const UserDevice* selectedUserDevice(const Kt7& kt);

}  // namespace kt7
