#pragma once
// The catalogue record of the selected device, for the ID check and the report.

namespace kt7 {

struct Kt7;
struct DeviceRecord;

// The record the selection applied; the default device of start-up is record 40's copy.
// nullptr before any selection.
const DeviceRecord* selectedRecord(const Kt7& kt);
// Its index in the catalogue (40 for the default device), or -1.
int selectedRecordIndex(const Kt7& kt);

}  // namespace kt7
