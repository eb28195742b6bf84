#include "app/line_reopen.h"

#include <cstddef>
#include <ostream>
#include <string>

#include "catalogue/device_setup.h"
#include "catalogue/status_panel.h"
#include "core/kt7.h"
#include "link/programmer_handshake.h"
#include "link/serial_port.h"
#include "link/tick_counter.h"
#include "link/verbose_note.h"
#include "screen/main_screen.h"
#include "screen/message_box.h"

namespace kt7 {
namespace {

// Over the menu panel, where the communication error was, as wide; cleared again after its key.
constexpr MessageBox kLineGoneBox =
    framedBox(10, 48, {.clearAfter = true, .failureOf = FailureOf::kLink});
constexpr MessageBox kNoLineBox =
    framedBox(9, 48, {.clearAfter = true, .failureOf = FailureOf::kLink});
// The widest line the boxes hold, from column 10 to the rim.
constexpr std::size_t kBoxText = 37;

void tellLineGone(Kt7& kt) {
  kt.lineLost = true;
  kt.pc.err << "kt7: the line to the programmer (" << kt.record.device
            << ") hung up and is gone; connect the programmer again (under the same name: a "
               "udev rule or /dev/serial/by-id keeps one), and the next operation from the menu "
               "opens the line again\n";
  // The failure stays the communication error the operator met: this box only explains it.
  const FailureNote failure = kt.failure;
  showMessageBox(kt, kLineGoneBox,
                 {"The line to the programmer is gone.", "Connect the programmer again:",
                  "the next operation from the menu", "opens its line again.", "Press any key."});
  kt.failure = failure;
  // The operation that met the error draws its screen again, as after the error alone.
}

// Why the line cannot be had again, in a box; false.
bool cannotReopen(Kt7& kt, const std::string& why) {
  kt.pc.err << "kt7: the line to the programmer (" << kt.record.device
            << ") cannot be opened again: " << why << '\n';
  const std::string shown = why.substr(0, kBoxText);
  showMessageBox(kt, kNoLineBox,
                 {"The line cannot be opened again:", shown.c_str(), "Connect it, then try again.",
                  "Press any key."});
  drawMenuLines(kt);
  return false;
}

}  // namespace

void installLineGone(Kt7& kt) {
  kt.linkHooks.lineGone = [&kt](LinkContext&) { tellLineGone(kt); };
}

bool openLineAgain(Kt7& kt, LineAgainFailure& failure) {
  std::string& why = failure.why;
  kt.lineLost = true;
  // The dead line goes first: the device it held may be the one that comes back.
  if (kt.serial.line) closePort(kt);
  kt.serial.line.reset();
  std::string error;
  kt.serial.line = kt.pc.openLine(kt.record.device, error);
  if (!kt.serial.line) {
    why = error;
    return false;
  }
  // A programmer plugged in again has started afresh: a write the old line cut short is over.
  kt.serial.dataPhase = false;
  kt.serial.breakLost = false;
  noteVerbose(kt, "the line to the programmer (" + kt.record.device + ") is open again");
  openPort(kt, kDivisor9600, kt.link.PortBase);
  kt.link.SpeedIndex = 0;
  kt.link.LinkSpeed = 9600;
  kt.link.BlockModeOn = 0;
  refreshStatusHook(kt);
  waitTicks(kt, 3);
  if (!carrierPresent(kt)) {
    why = "KT-7 not ready or not connected!";
    return false;
  }
  if (!greet(kt)) {
    why = "the programmer does not answer";
    return false;
  }
  readVersionAndBlockMode(kt);
  noteVerbose(kt, "the programmer answered: firmware " + std::to_string(kt.link.FirmwareVersion) +
                      ", block mode " + (kt.link.BlockModeOn ? "on" : "off"));
  settleLinkSpeed(kt);
  if (lineHungUp(kt)) {
    why = "the line hung up again";
    failure.said = true;  // by the recovery's own box
    return false;
  }
  noteVerbose(kt, "the link runs at " + std::to_string(kt.link.LinkSpeed) + " bits per second");
  // The programmer came back without a device: the one selected is set up again.
  const int setUp = kt.selection.parameterCode != nullptr
                        ? setUpDevice(kt, kt.selection.parameterCode)
                        : (selectDefaultDevice(kt), 0);
  refreshStatusPanel(kt);
  drawMenuLines(kt);
  kt.lineLost = lineHungUp(kt);
  if (kt.lineLost)
    why = "the line hung up again";
  else if (setUp != 0)
    why = "the device cannot be set up";
  failure.said = true;
  return setUp == 0 && !kt.lineLost;
}

bool lineReady(Kt7& kt) {
  // A line that hung up, or none after an earlier try could not open it again.
  const bool hungUp = kt.serial.line && lineHungUp(kt);
  if (!hungUp && !kt.lineLost) return true;
  LineAgainFailure failure;
  if (openLineAgain(kt, failure)) return true;
  return failure.said ? false : cannotReopen(kt, failure.why);
}

}  // namespace kt7
