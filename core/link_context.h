#pragma once
// What the link (link/) is handed instead of the whole program instance: the screen's context,
// the environment and the verbose output, the link's record, the serial port's, and the work it
// needs done above it.
#include <functional>
#include <iosfwd>
#include <optional>
#include <string>

#include "core/link_state.h"
#include "core/screen_context.h"
#include "core/serial_port_state.h"
#include "platform/pc.h"

namespace kt7 {

struct LinkContext;

// Work that the link needs done by a higher layer, given by start-up (or by a test), in the
// manner of the program instance's Hooks; a hook left empty does nothing.
struct LinkHooks {
  // Shows the status panel's values again: the link calls it after it changed the speed.
  std::function<void(LinkContext&)> refreshStatus;
  // Says that the line is gone: the link calls it once the operator has answered the
  // communication error of a line that hung up.
  std::function<void(LinkContext&)> lineGone;
};

struct LinkContext : ScreenContext {
  explicit LinkContext(platform::Pc& pc)
      : ScreenContext(pc.clock, pc.console, pc.speaker), env(pc.env), verbose(pc.verbose) {}

  // The environment (platform::Pc::env): TMP and TMPDIR for the spill file, KT7_SILENCE.
  const std::function<std::optional<std::string>(const std::string& name)>& env;
  // Where -v says what the program is doing (platform::Pc::verbose); nullptr without it.
  std::ostream* verbose;
  LinkState link;
  SerialPort serial;
  // The command line sent last (without its carriage return), for -v's word on a recovery.
  std::string lastCommand;
  LinkHooks linkHooks;
};

// Runs the status panel's hook when there is one.
inline void refreshStatusHook(LinkContext& kt) {
  if (kt.linkHooks.refreshStatus) kt.linkHooks.refreshStatus(kt);
}

}  // namespace kt7
