#pragma once
// The main screen's three framed panels (menu, status, buffer), the 14 menu lines and the status
// labels. Nothing is cleared first; callers clear what they need.

namespace kt7 {

struct ScreenContext;

inline constexpr int kMenuItemCount = 14;  // lines of the menu, MenuItem 0 to 13
// The menu panel's inside, which dialogs use and the main loop clears around them.
inline constexpr int kPanelTop = 2, kPanelLeft = 2, kPanelBottom = 15, kPanelRight = 50;

// The menu frame, `titled` " MENU " (the title is left out while the full-screen editor is on:
// FullScreenEditor is not 0).
void drawMenuFrame(ScreenContext& kt, bool titled);
// The menu, status and buffer frames with their titles (the menu's as drawMenuFrame), in that
// order.
void drawFrames(ScreenContext& kt, bool menuTitled);
// A frame of the main screen's lines and colour from (top, left) to (bottom, right), both corners
// included, with `heading` in its top line.
void drawTitledFrame(ScreenContext& kt, int top, int left, int bottom, int right,
                     const char* heading);
// The 14 menu lines, each 48 characters, without a highlight.
void drawMenuLines(ScreenContext& kt);
// The 13 labels of the status panel at column 54.
void drawStatusLabels(ScreenContext& kt);
// The item whose key is `c` ("1" to "9", "A" to "D" in either case, "Q" or "q"), or -1.
int menuItemOfChar(int c);
// The highlight bar of a menu item on (reverse video) or off.
void highlightMenuItem(ScreenContext& kt, int item, bool on);

}  // namespace kt7
