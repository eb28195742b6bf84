#pragma once
// The message box of a file that could not be read or created, with the system's reason.

namespace kt7 {

struct BufferContext;

// `message` (" Can not read the file.", " Can not create the file."), the reason for `error`
// (an errno value) and " Press any key." with a key wait, in a framed box. The box stays; the
// caller's screen clears it.
void showFileErrorBox(BufferContext& kt, const char* message, int error);

}  // namespace kt7
