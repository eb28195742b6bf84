#pragma once
// A hang-up said plainly, and a way on. Once the operator has answered the communication
// error of a line that hung up (the far end closed, the adapter was pulled), a second box says
// that the line is gone and what to do, and the error output says it once. The next operation
// from the menu opens the same device again (a udev rule or /dev/serial/by-id keeps its name
// across a re-plug): when it opens, the greeting, the speed negotiation and the device's set-up
// run again as at start-up, and the operation goes on; when it does not, a box says so and the
// program stays at the menu. A run without keys ends at the first box, as before.

#include <string>

namespace kt7 {

struct Kt7;

// Why the line could not be had again; `said` when a box of the link or the set-up has shown it.
struct LineAgainFailure {
  std::string why;
  bool said = false;
};

// Gives the link the hook that says the line is gone once its recovery is over.
void installLineGone(Kt7& kt);
// Before an operation from the menu: true when the line is there (as it was, or opened again);
// false after the box that says why it is not.
bool lineReady(Kt7& kt);
// Opens the same device again and greets the programmer, settles the speed and sets the device
// up as start-up does, without a box of its own: true when the line is back.
bool openLineAgain(Kt7& kt, LineAgainFailure& failure);

}  // namespace kt7
