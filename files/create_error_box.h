#pragma once
// The message box of a save file that could not be created, with the system's reason.

namespace kt7 {

struct Kt7;

// " Can not create the file.", the reason for `error` (an errno value) and a key wait, in a
// framed box. The box stays; the dialog's caller clears it.
void showCreateErrorBox(Kt7& kt, int error);

}  // namespace kt7
