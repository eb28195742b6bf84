#pragma once
// Start-up and shutdown of one run of the program.

namespace kt7 {

struct Kt7;

// Start-up up to the main loop: 0 when the program is ready for the main loop, or the exit code
// (1) after a failure whose message and clean-up are done. It draws the buffer view, knows of
// batch mode and gives the link its status hook, all through the commands in kt.hooks.
int startUp(Kt7& kt);
// The programmer back to 9,600 bits per second, the spill file deleted, the port closed.
void shutDown(Kt7& kt);

}  // namespace kt7
