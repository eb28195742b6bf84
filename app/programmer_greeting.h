#pragma once
// The first exchanges with the programmer on a line just opened, at start-up and when the line
// is opened again after a hang-up: the greeting, its firmware version and block mode, and the
// link's working speed.
#include <cstdint>

namespace kt7 {

struct Kt7;

// ENQ until the programmer acknowledges it, three times at most: true when it did.
bool greet(Kt7& kt);
// "@v" and, from firmware 20 on, block mode ("@b"); FirmwareVersion and BlockModeOn say what
// came.
void readVersionAndBlockMode(Kt7& kt);
// The fastest speed both ends manage, negotiated (firmware 30 and later), or 38,400 bits per
// second for firmware before negotiation: 0, or -1 when a test command could not be sent (the
// link recovery has run).
std::int16_t settleLinkSpeed(Kt7& kt);

}  // namespace kt7
