#pragma once
// --check-id: before each word or flow that changes a chip (its first step: the write, the erase,
// the protect, the blank check of P) on a device chosen by name or from the menu, the chip's ID
// codes are read as auto-selection reads them and compared with the record's.

namespace kt7 {

struct Kt7;

// What the ID read shows when the programmer's answer was too short to hold the six digits: no
// ID was read at all, which is not another part's ID.
inline constexpr const char* kNoIdRead = "------";

// 0 when the operation may go on: the codes agree, the record has no ID to compare (a warning
// line says so). -1 when it is refused: the box "expected
// MMDDDD, found MMDDDD" (or "found ------") was shown, or the link failed. The device is set up
// again after the ID read, as auto-selection leaves it.
int checkChipId(Kt7& kt);

}  // namespace kt7
