#pragma once
// One program instance: AppState, the platform that stands in for the PC, and the state of the
// driver, the tick counter, the screen toolkit and the buffer store. Every operation takes it.
// The operations on that state live in the layers above (link/, screen/, buffer/ ...).
#include <cstddef>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "core/app_state.h"
#include "core/buffer_store_state.h"
#include "core/operation_progress.h"
#include "core/read_check_state.h"
#include "core/screen_state.h"
#include "core/serial_port_state.h"
#include "core/ticks.h"
#include "platform/pc.h"

namespace kt7 {

struct Kt7;

// Work that a lower layer needs done by a higher one, given by start-up (or by a test). A lower
// layer calls these instead of calling up; a hook left empty does nothing.
struct Hooks {
  // Shows the status panel's values again: the link calls it after it changed the speed.
  std::function<void(Kt7&)> refreshStatus;
  // Told when a chip operation's progress bar starts, grows by a cell and ends; it reads
  // Kt7::progress. Empty where the bar on the screen says it all.
  std::function<void(Kt7&)> progress;
};

struct Kt7 {
  explicit Kt7(platform::Pc& platform) : pc(platform) {}
  Kt7(const Kt7&) = delete;
  Kt7& operator=(const Kt7&) = delete;

  platform::Pc& pc;
  AppState state;
  SerialPort serial;
  TickCounter ticks;
  ScreenState screen;
  BufferStore store;
  Hooks hooks;
  OperationProgress progress;
  // Reads are checked against the programmer's block sums unless the operator said not to.
  bool readCheckWanted = true;
  ReadCheck readCheck;  // the last read's

  // The command-line words after the program name, and the current one.
  std::vector<std::string> args;
  std::size_t nextArg = 0;
  // The batch word the main loop took last, as the operator typed it.
  std::optional<std::string> lastBatchWord;

  bool screenBuilt = false;  // the full-screen interface has been set up
};

// Runs the status panel's hook when there is one.
inline void refreshStatusHook(Kt7& kt) {
  if (kt.hooks.refreshStatus) kt.hooks.refreshStatus(kt);
}

}  // namespace kt7
