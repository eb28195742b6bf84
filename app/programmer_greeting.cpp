#include "app/programmer_greeting.h"

#include <cstring>

#include "core/kt7.h"
#include "link/command_link.h"
#include "link/serial_port.h"
#include "link/speed.h"
#include "link/tick_counter.h"

namespace kt7 {
namespace {

// Firmware before speed negotiation goes straight to 38,400 bits per second.
void switchTo38400(Kt7& kt) {
  LinkState& s = kt.link;
  sendLine(kt, "X07f");
  drainTransmitter(kt);
  closePort(kt);
  openPort(kt, kDivisor38400, s.PortBase);
  s.SpeedIndex = 2;
  s.LinkSpeed = 38400;
  waitTicks(kt, 4);
}

}  // namespace

bool greet(Kt7& kt) {
  const char enq[] = {kEnq, 0};
  char reply[kReplySize];
  for (int attempt = 0; attempt < 3; ++attempt) {
    sendLine(kt, enq);
    if (readLine(kt, reply) == 0 && reply[0] == kAck) return true;
  }
  return false;
}

void readVersionAndBlockMode(Kt7& kt) {
  char reply[kReplySize];
  sendLine(kt, "@v");
  if (readLine(kt, reply) != 0 || static_cast<signed char>(reply[0]) < 20) return;
  kt.link.FirmwareVersion = static_cast<signed char>(reply[0]);
  const char* command = kt.link.FirmwareVersion == 20 ? "@b" : "@b\xFF";
  sendLine(kt, command);
  if (readLine(kt, reply) == 0 && std::strcmp(reply, command) == 0)
    kt.link.BlockModeOn = 1;
  else
    sendLine(kt, "@n");
}

std::int16_t settleLinkSpeed(Kt7& kt) {
  if (kt.link.FirmwareVersion >= 30) return negotiateSpeed(kt);
  switchTo38400(kt);
  return 0;
}

}  // namespace kt7
