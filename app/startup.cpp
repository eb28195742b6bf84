#include "app/startup.h"

#include <cctype>
#include <cstring>
#include <ostream>

#include "app/banner.h"
#include "app/line_reopen.h"
#include "app/port_table.h"
#include "app/screen_changes.h"
#include "buffer/buffer_store.h"
#include "buffer/spill_setup.h"
#include "catalogue/device_setup.h"
#include "core/kt7.h"
#include "link/command_link.h"
#include "link/link_recovery.h"
#include "link/programmer_handshake.h"
#include "link/serial_port.h"
#include "link/speed.h"
#include "link/tick_counter.h"
#include "link/verbose_note.h"
#include "platform/console/attributes.h"
#include "production/production_run.h"
#include "production/progress_json.h"
#include "production/progress_line.h"
#include "production/trace_notes.h"
#include "screen/main_screen.h"
#include "screen/screen.h"

namespace kt7 {
namespace {

// Takes the "COM=" argument: false after "Bad port number.".
bool choosePort(Kt7& kt, int& port) {
  port = 1;
  if (!kt.args.empty() && isPortArgument(kt.args[0])) {
    for (char& c : kt.args[0]) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    port = portNumberOf(kt.args);
    kt.nextArg = 1;
    if (port < 1 || port > 4) {
      kt.pc.err << "Bad port number.\n";
      return false;
    }
  }
  PortSettings settings = portSettings(port);
  kt.link.PortBase = settings.base;
  return true;
}

// After a start-up message that names no line: which device it was, and how to choose another.
// The simulated programmer was chosen with its faults; it needs no hint.
void explainLine(Kt7& kt, int port, const std::string& device) {
  if (device == "sim" || device.starts_with("sim:")) return;
  kt.pc.err << "kt7: COM" << port << " is " << device << "; " << portVariable(port)
            << "=DEVICE chooses the programmer's serial line, --sim the simulated programmer\n";
}

// Words that do not begin with "T" start no batch: nothing of them runs, and the operator who
// meant a batch learns why once the terminal is restored.
void explainIgnoredWords(Kt7& kt) {
  if (kt.pc.quiet) return;
  const std::size_t left = kt.args.size() - kt.nextArg;
  kt.pc.err << "kt7: batch mode starts only with a word beginning with T, and \""
            << kt.args[kt.nextArg] << "\" does not: "
            << (left == 1 ? std::string("the word given was")
                          : "the " + std::to_string(left) + " words given were")
            << " not run\n";
}

}  // namespace

int startUp(Kt7& kt) {
  AppState& s = kt.state;
  kt.linkHooks.refreshStatus = [&kt, refresh = kt.hooks.commands.refreshStatusPanel](LinkContext&) {
    if (refresh) refresh(kt);
  };
  if (kt.pc.progressJson)
    installProgressJson(kt, *kt.pc.progressJson);
  else if (kt.pc.progress)
    kt.hooks.progress = progressReporter(*kt.pc.progress);
  calibrateDelay(kt);

  int port = 1;
  if (!choosePort(kt, port)) return 1;

  std::string error;
  kt.record.port = "COM" + std::to_string(port);
  kt.record.device = portDevice(port, kt.pc);
  const std::string& device = kt.record.device;
  installProductionHooks(kt);
  installTraceNotes(kt);
  installLineGone(kt);
  kt.serial.line = kt.pc.openLine(device, error);
  if (!kt.serial.line) {
    kt.pc.err << "kt7: " << error << '\n';
    return 1;
  }
  openPort(kt, kDivisor9600, kt.link.PortBase);
  waitTicks(kt, 3);

  if (!carrierPresent(kt)) {
    kt.pc.err << "KT-7 not ready or not connected!\n";
    explainLine(kt, port, device);
    closePort(kt);
    return 1;
  }
  if (!greet(kt)) {
    kt.pc.err << "Communication error occured!\n";
    explainLine(kt, port, device);
    closePort(kt);
    return 1;
  }
  readVersionAndBlockMode(kt);
  noteVerbose(kt, "the programmer answered on " + device + ": firmware " +
                      std::to_string(kt.link.FirmwareVersion) + ", block mode " +
                      (kt.link.BlockModeOn ? "on" : "off"));

  if (!allocateBufferMemory(kt)) {
    kt.pc.err << "memory alloc error\n";
    closePort(kt);
    return 1;
  }
  if (!createSpillFile(kt)) {
    closePort(kt);
    releaseBufferMemory(kt);
    return 1;
  }
  clearBuffer(kt);

  kt.console.clear();
  showCursor(kt, 0);
  kt.screenBuilt = true;

  // A first word beginning with "T" starts batch mode; a table without a batch interpreter (a
  // test's stand-ins) leaves the run interactive, with its default device and banner.
  if (kt.nextArg < kt.args.size()) {
    const std::string& first = kt.args[kt.nextArg];
    if (first.empty() || std::toupper(static_cast<unsigned char>(first[0])) != 'T')
      explainIgnoredWords(kt);
    else if (kt.hooks.commands.runBatchCommand)
      s.BatchMode = 1;
  }

  drawMainScreen(kt);

  if (settleLinkSpeed(kt) != 0) drawMenuLines(kt);

  noteVerbose(kt, "the link runs at " + std::to_string(kt.link.LinkSpeed) + " bits per second");
  paintSpan(kt, 2 + s.MenuItem, 3, 47, platform::kTextAttr, true);
  if (s.BatchMode == 0) {
    selectDefaultDevice(kt);
    // A set-up that met a link failure has left its error window over the menu lines.
    drawMenuLines(kt);
    showBanner(kt);
  }
  return 0;
}

void shutDown(Kt7& kt) {
  // A write or verify cut short (a signal) ends with its break before anything else is sent.
  endDataPhase(kt);
  if (kt.serial.breakLost)
    kt.pc.err << "kt7: the programmer did not get the break that ends its write (this line "
                 "carries none), so nothing more was sent to it: switch the programmer off and "
                 "on before it is used again\n";
  if (!kt.serial.open) {
    removeSpillFile(kt);
    return;
  }
  // A line that has hung up takes nothing more: its waits would only delay the end.
  if (kt.serial.breakLost || lineHungUp(kt)) {
    removeSpillFile(kt);
  } else {
    leaveBlockMode(kt);
    removeSpillFile(kt);
    returnToPowerOnSpeed(kt);
  }
  closePort(kt);
  showCursor(kt, 1);
  releaseBufferMemory(kt);
}

}  // namespace kt7
