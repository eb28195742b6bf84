#include "core/kt7.h"
#include "link/command_link.h"
#include "link/serial_port.h"
#include "link/speed_table.h"
#include "link/tick_counter.h"
#include "screen/message_box.h"
#include "screen/screen.h"

namespace kt7 {
namespace {

// The box stays until the recovery is over.
constexpr MessageBox kLinkErrorBox = {.clear = {4, 7, 7, 48},
                                      .rim = {4, 8, 7, 47},
                                      .row = 5,
                                      .col = 10,
                                      .failureOf = FailureOf::link};

void drainRing(Kt7& kt) {
  while (rxCount(kt) != 0) rxGet(kt);
}

void reopenAtFirstSpeed(Kt7& kt) {
  AppState& s = kt.state;
  closePort(kt);
  openPort(kt, static_cast<std::uint16_t>(speedEntry(s.SpeedTableRow, 0).divisor), s.PortBase);
}

}  // namespace

void showLinkError(Kt7& kt) {
  showMessageBox(kt, kLinkErrorBox, {"Comunication error occured!", "Press any key."});
}

void recoverLink(Kt7& kt) {
  sendBreak(kt);
  drainRing(kt);
  showLinkError(kt);
  reopenAtFirstSpeed(kt);
  kt.state.SpeedIndex = 0;
  kt.state.LinkSpeed = 9600;
  refreshStatusHook(kt);
  if (rxCount(kt) != 0) {
    sendBreak(kt);
    drainRing(kt);
    reopenAtFirstSpeed(kt);
  }
  pingProgrammer(kt);
  clearWindow(kt, 4, 7, 7, 48, 0x07);
}

}  // namespace kt7
