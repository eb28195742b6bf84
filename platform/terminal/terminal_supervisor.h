#pragma once
// A small supervising parent for a run on a terminal: a terminal left in raw mode or with the
// kitty keyboard protocol on cannot even be reset by typing, so someone must be left to restore
// it after SIGKILL or a crash.
#include <functional>

namespace kt7::platform {

// Runs `program` in a child process and waits for it to end. Meanwhile this process ignores
// SIGINT, SIGTERM and SIGHUP and passes them on to the child. When the child has ended in any
// way and left the terminal's modes changed, the terminal is restored (saved termios, keyboard
// protocols off, cursor shown, main screen, colours reset). Returns the child's exit code; when
// a signal killed the child, this process then dies of the same signal, so that the shell can
// tell. The child gets SIGHUP when this process dies first (it then shuts down as on any
// hang-up). Without a terminal `program` simply runs here.
int runSupervised(const std::function<int()>& program);

}  // namespace kt7::platform
