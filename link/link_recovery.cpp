#include "link/link_recovery.h"

#include <string>

#include "core/link_context.h"
#include "link/command_link.h"
#include "link/serial_port.h"
#include "link/speed_table.h"
#include "link/tick_counter.h"
#include "link/verbose_note.h"
#include "platform/console/attributes.h"
#include "screen/message_box.h"
#include "screen/screen.h"

namespace kt7 {
namespace {

// The box stays until the recovery is over.
constexpr MessageBox kLinkErrorBox = framedBox(7, 48, {.failureOf = FailureOf::kLink});

void reopenAtFirstSpeed(LinkContext& kt) {
  LinkState& s = kt.link;
  closePort(kt);
  openPort(kt, static_cast<std::uint16_t>(speedEntry(s.SpeedTableRow, 0).divisor), s.PortBase);
}

// Why the exchange failed, as far as the line tells.
std::string whyRecovered(LinkContext& kt) {
  if (lineHungUp(kt)) return "the line hung up";
  if (!carrierPresent(kt)) return "carrier detect was lost";
  return "no answer in time, or not the one expected";
}

}  // namespace

void showLinkError(LinkContext& kt) {
  showMessageBox(kt, kLinkErrorBox, {"Comunication error occured!", "Press any key."});
  // On a line that hung up, the operator learns next that it is gone and what to do.
  if (lineHungUp(kt) && kt.linkHooks.lineGone) kt.linkHooks.lineGone(kt);
}

void portToFirstSpeed(LinkContext& kt) {
  reopenAtFirstSpeed(kt);
  kt.link.SpeedIndex = 0;
  kt.link.LinkSpeed = 9600;
  refreshStatusHook(kt);
}

void endDataPhase(LinkContext& kt) {
  if (!kt.serial.dataPhase) return;
  kt.serial.dataPhase = false;
  discardTransmitQueue(kt);
  sendBreak(kt);
  if (!lineCarriesBreak(kt)) {
    kt.serial.breakLost = true;
    return;
  }
  // After a break the programmer is at 9,600 bits per second.
  drainRing(kt);
  portToFirstSpeed(kt);
}

void resetLink(LinkContext& kt, LinkReset how) {
  if (how == LinkReset::kWithItsMessage)
    noteVerbose(kt, "link recovery after \"" + printableCommand(kt.lastCommand) +
                        "\": " + whyRecovered(kt) + "; both ends back to 9600 bits per second");
  if (kt.serial.dataPhase) {
    endDataPhase(kt);
    if (kt.serial.breakLost) {
      // Nothing more may reach the programmer: no speed change, no ping.
      drainRing(kt);
      if (how == LinkReset::kWithItsMessage) showLinkError(kt);
      return;
    }
  } else {
    sendBreak(kt);
  }
  drainRing(kt);
  const bool told = how == LinkReset::kWithItsMessage;
  if (told) showLinkError(kt);
  portToFirstSpeed(kt);
  if (!told) return;
  if (rxCount(kt) != 0) {
    sendBreak(kt);
    drainRing(kt);
    reopenAtFirstSpeed(kt);
  }
  pingProgrammer(kt);
  clearWindow(kt, 4, 7, 7, 48, platform::kTextAttr);
}

}  // namespace kt7
