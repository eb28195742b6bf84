#pragma once
// The main screen's three framed panels (menu, status, buffer), the 14 menu lines and the status
// labels. Nothing is cleared first; callers clear what they need.

namespace kt7 {

struct Kt7;

inline constexpr int kMenuItems = 14;
// The menu panel's inside, which dialogs use and the main loop clears around them.
inline constexpr int kPanelTop = 2, kPanelLeft = 2, kPanelBottom = 15, kPanelRight = 50;

// The menu frame and its " MENU " title (left out while the full-screen editor is on).
void drawMenuFrame(Kt7& kt);
// The menu, status and buffer frames with their titles, in that order.
void drawFrames(Kt7& kt);
// The 14 menu lines, each 48 characters, without a highlight.
void drawMenuLines(Kt7& kt);
// The 13 labels of the status panel at column 54.
void drawStatusLabels(Kt7& kt);
// The item whose key is `c` ("1" to "9", "A" to "D" in either case, "Q" or "q"), or -1.
int menuItemOfChar(int c);
// The highlight bar of a menu item on (reverse video) or off.
void highlightMenuItem(Kt7& kt, int item, bool on);

}  // namespace kt7
