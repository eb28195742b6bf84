#include "ops/link_reset.h"

#include "catalogue/status_panel.h"
#include "core/kt7.h"
#include "link/serial_port.h"
#include "link/speed_table.h"
#include "link/tick_counter.h"

namespace kt7 {

void resetLinkQuietly(Kt7& kt) {
  sendBreak(kt);
  while (rxCount(kt) != 0) rxGet(kt);
  portToFirstSpeed(kt);
}

void portToFirstSpeed(Kt7& kt) {
  AppState& s = kt.state;
  closePort(kt);
  openPort(kt, static_cast<std::uint16_t>(speedEntry(s.SpeedTableRow, 0).divisor), s.PortBase);
  s.SpeedIndex = 0;
  s.LinkSpeed = 9600;
  refreshStatusPanel(kt);
}

}  // namespace kt7
