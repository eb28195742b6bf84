#pragma once
// "1. ROM_TYPE_SELECT": the ROM type list, and the algorithm list of one type's records.

namespace kt7 {

struct Kt7;

// Runs the ROM type list until a device has been selected or the operator presses Esc.
void selectRomType(Kt7& kt);
// Runs the algorithm list of the `count` records from `first`: the index within the group of
// the record that was set up and selected, or -1 for Esc.
int selectAlgorithm(Kt7& kt, int first, int count);

}  // namespace kt7
