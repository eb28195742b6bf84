#pragma once
// The screen changes that the main loop, start-up and the editor share, each written once: the
// main screen built, the full screen given to the view and taken back, the buffer cleared on
// F10. They run the view's commands through the instance's table.
namespace kt7 {

struct Kt7;

// Frames, menu lines, status labels and the view in the panel over a cleared screen.
void drawMainScreen(Kt7& kt);
// The main screen again, the view back in the panel as NORMAL/HEX, with the status panel.
void showMainScreen(Kt7& kt);
// The whole screen to the view, in the operator's layout, radix and lines.
void showFullScreen(Kt7& kt);
// "All data in buffer will be cleared!" in the cleared menu panel; the buffer is cleared when
// the answer is yes.
void askToClearBuffer(Kt7& kt);

}  // namespace kt7
