#pragma once
// The main menu loop between start-up and shutdown: one KeyCode per pass, from the keyboard (or a
// batch command), dispatched to the menu items, the function keys and the editor through the
// instance's command table (Kt7::hooks.commands).

namespace kt7 {

struct Kt7;

// Runs until QUIT has been executed.
void runMainLoop(Kt7& kt);
// Runs the words kt.args holds from kt.nextArg in batch mode, and returns once they are done or
// one failed (batch mode is then off): true when every word ran. A station's chips use it.
bool runBatchWords(Kt7& kt);
// Acts on CurrentKey (splitting it into CurrentChar and the scan code); true when it was QUIT.
bool dispatchKey(Kt7& kt);

}  // namespace kt7
