#pragma once
// The lines a load leaves in the load dialog's area, one under the other from row 8, column 4
// on. They stay until the key that the dialog waits for under them.
namespace kt7 {

struct Kt7;

inline constexpr int kLoadMessageRow = 8;

// "Buffer overfllow." and "Over fllow data was ignored." on `row` and the next: data outside
// the buffer were not stored.
void showIgnoredData(Kt7& kt, int row);
// "Bad record type." on `row`.
void showBadRecord(Kt7& kt, int row);
// "Press any key." on `row`, then a key.
void waitUnderMessages(Kt7& kt, int row);

}  // namespace kt7
