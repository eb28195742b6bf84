#pragma once
// What the link (link/) is handed instead of the whole program instance: AppState, the
// environment and the screen (StateContext), the serial port's record, and the one piece of work
// it needs done above it.
#include <functional>
#include <string>

#include "core/serial_port_state.h"
#include "core/state_context.h"

namespace kt7 {

struct LinkContext : virtual StateContext {
  explicit LinkContext(platform::Pc& pc) : StateContext(pc) {}

  SerialPort serial;
  // The command line sent last (without its carriage return), for -v's word on a recovery.
  std::string lastCommand;
  // Shows the status panel's values again: the link calls it after it changed the speed. Given
  // by start-up (or a test); left empty it does nothing.
  std::function<void()> refreshStatus;
  // Says that the line is gone: the link calls it once the operator has answered the
  // communication error of a line that hung up. Given by start-up; left empty it does nothing.
  std::function<void()> lineGone;
};

// Runs the status panel's hook when there is one.
inline void refreshStatusHook(LinkContext& kt) {
  if (kt.refreshStatus) kt.refreshStatus();
}

}  // namespace kt7
