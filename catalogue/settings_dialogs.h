#pragma once
// "C. VERIFY_VOLT_SELECT" and "A. BUS_SIZE_SELECT": the two settings dialogs of the menu panel.
// The main loop clears the panel before and redraws its menu after each.

namespace kt7 {

struct Kt7;

// Sends the chosen verify voltages ("P" and three letters) and keeps them when the programmer
// echoes the line; Esc leaves everything as it was.
void selectVerifyVoltage(Kt7& kt);
// Sets BusSize to 1, 2 or 4 and RomNumber back to 0; "Byte" is refused for a 16-bit device.
void selectBusSize(Kt7& kt);

}  // namespace kt7
