#pragma once
// The message box of a file read that failed, with the system's reason.

namespace kt7 {

struct Kt7;

// " Can not read the file.", the reason for `error` (an errno value) and a key wait, in a framed
// box. The box stays; the dialog's caller clears it.
void showReadErrorBox(Kt7& kt, int error);

}  // namespace kt7
