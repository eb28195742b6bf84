#pragma once
// Small helpers for the terminal's descriptors: whole writes, reads of what has arrived, waits,
// the window size. EINTR is retried everywhere.
#include <string>
#include <string_view>

namespace kt7::platform {

// The descriptor of the controlling terminal the program talks to: standard input when it is a
// terminal, else standard output when that is one, else -1.
int terminalFd();

// Writes all of `bytes`; gives up quietly when the terminal has gone.
void writeAll(int fd, std::string_view bytes);

// Appends whatever can be read without blocking. False when the descriptor has reached its end
// or failed (the terminal hung up).
bool readAvailable(int fd, std::string& out);

// Waits until `fd` is readable, a signal arrives, or `timeoutMs` passes (-1: no limit).
void waitReadable(int fd, int timeoutMs);

// The window's size; false when `fd` has none (not a terminal).
bool windowSize(int fd, int& columns, int& rows);

}  // namespace kt7::platform
