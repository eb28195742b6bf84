#pragma once
// The lines a load leaves in the load dialog's area, one under the other from row 8, column 4
// on: what the loader reported, shown by the dialog once the load is over. They stay until the
// key that the dialog waits for under them.
namespace kt7 {

struct Kt7;

inline constexpr int kLoadMessageRow = 8;

// "Buffer overfllow." and "Over fllow data was ignored." when data outside the buffer were not
// stored, then "Bad record type." when a bad record ended the load: the number of lines shown.
int showLoadMessages(Kt7& kt, bool dataIgnored, bool badRecord);
// "Press any key." on `row`, then a key.
void waitUnderMessages(Kt7& kt, int row);

}  // namespace kt7
