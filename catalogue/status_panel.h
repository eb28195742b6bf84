#pragma once
// The values of the status panel and the ERASE and PROTECT labels of the function-key bar.

namespace kt7 {

struct Kt7;

// Writes every value beside its label; never reads the keyboard or the serial line.
void refreshStatusPanel(Kt7& kt);

// The selected device can be erased (F8 acts), and has sector protection (F9 acts).
bool deviceErasable(const Kt7& kt);
bool deviceProtectable(const Kt7& kt);

}  // namespace kt7
