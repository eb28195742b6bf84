#pragma once
// The message box of a file write that failed, shared by every file writer and the move's copy.

namespace kt7 {

struct BufferContext;

// "Disk full." in a framed box and a key wait. The box stays; the dialog's caller clears it.
void showDiskFullBox(BufferContext& kt);

}  // namespace kt7
