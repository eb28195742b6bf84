#pragma once
// The exchanges that open and close the programmer's side of a line: on a line just opened (at
// start-up and when the line is opened again after a hang-up) the greeting, its firmware version
// and block mode, and the link's working speed; at the end, block mode left and the programmer
// back at its power-on speed.
#include <cstdint>

namespace kt7 {

struct LinkContext;

// ENQ until the programmer acknowledges it, three times at most: true when it did.
bool greet(LinkContext& kt);
// "@v" and, from firmware 20 on, block mode ("@b"); FirmwareVersion and BlockModeOn say what
// came.
void readVersionAndBlockMode(LinkContext& kt);
// The fastest speed both ends manage, negotiated (firmware 30 and later), or 38,400 bits per
// second for firmware before negotiation: 0, or -1 when a test command could not be sent (the
// link recovery has run).
std::int16_t settleLinkSpeed(LinkContext& kt);
// The first step of the shutdown exchange: "@n".
void leaveBlockMode(LinkContext& kt);
// The last: the programmer switched back to 9,600 bits per second ("X1Ff") and the line drained.
void returnToPowerOnSpeed(LinkContext& kt);

}  // namespace kt7
