#include "link/programmer_handshake.h"

#include <cstring>

#include "core/link_context.h"
#include "core/protocol_words.h"
#include "link/command_link.h"
#include "link/serial_port.h"
#include "link/speed.h"
#include "link/tick_counter.h"

namespace kt7 {
namespace {

// Firmware before speed negotiation goes straight to 38,400 bits per second.
void switchTo38400(LinkContext& kt) {
  sendLine(kt, protocol::speedCommand(protocol::kSpeedCode38400, protocol::kSpeedSwitch).text);
  drainTransmitter(kt);
  closePort(kt);
  openPort(kt, kDivisor38400, kt.link.PortBase);
  kt.link.SpeedIndex = 2;
  kt.link.LinkSpeed = 38400;
  waitTicks(kt, 4);
}

}  // namespace

bool greet(LinkContext& kt) {
  for (int attempt = 0; attempt < 3; ++attempt)
    if (greetProgrammer(kt, {.readsUnsent = true}) == Greeting::kAcknowledged) return true;
  return false;
}

void readVersionAndBlockMode(LinkContext& kt) {
  char reply[kReplySize];
  sendLine(kt, protocol::kAskVersion);
  if (readLine(kt, reply) != 0 || static_cast<signed char>(reply[0]) < 20) return;
  kt.link.FirmwareVersion = static_cast<signed char>(reply[0]);
  const protocol::CommandText command = protocol::blockModeCommand(kt.link.FirmwareVersion, 0xFF);
  sendLine(kt, command.text);
  if (readLine(kt, reply) == 0 && std::strcmp(reply, command.text) == 0)
    kt.link.BlockModeOn = 1;
  else
    sendLine(kt, protocol::kBlockModeOff);
}

std::int16_t settleLinkSpeed(LinkContext& kt) {
  if (kt.link.FirmwareVersion >= 30) return negotiateSpeed(kt);
  switchTo38400(kt);
  return 0;
}

void leaveBlockMode(LinkContext& kt) {
  sendLine(kt, protocol::kBlockModeOff);
}

void returnToPowerOnSpeed(LinkContext& kt) {
  waitTicks(kt, 1);
  sendLine(kt, protocol::speedCommand(protocol::kSpeedCode9600, protocol::kSpeedSwitch).text);
  drainTransmitter(kt);
  waitTicks(kt, 1);
}

}  // namespace kt7
