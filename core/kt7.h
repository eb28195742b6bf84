#pragma once
// core/ -- the program instance and the records every layer reads.
// Duty: hold the state (AppState, the driver's, the screen's, the buffer store's, the run's
// record) and the contexts handed to the lower layers. How: data only, besides the tick counter
// and the temporary file; each layer acts on these records through its context or Kt7. May
// touch: platform/ only.
//
// One program instance: the platform that stands in for the PC, the contexts of the screen, the
// link and the buffer store with their records, the selected device's and the buffer view's
// records, and AppState. Every operation above buffer/ takes it. The operations on that state
// live in the layers above (screen/, link/, buffer/ ...).
#include <cstddef>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "core/app_state.h"
#include "core/buffer_context.h"
#include "core/buffer_store_state.h"
#include "core/chip_step.h"
#include "core/commands.h"
#include "core/device_selection.h"
#include "core/device_state.h"
#include "core/failure_note.h"
#include "core/link_context.h"
#include "core/operation_progress.h"
#include "core/program_options.h"
#include "core/read_check_state.h"
#include "core/run_record.h"
#include "core/view_state.h"
#include "platform/pc.h"

namespace kt7 {

struct Kt7;

// Work that a lower layer needs done by a higher one, given by start-up (or by a test). A lower
// layer calls these instead of calling up; a hook left empty does nothing. (The link's own hooks
// are in its context, of the same kind: LinkContext::linkHooks.)
struct Hooks {
  // Told when a chip operation's progress bar starts, grows by a cell and ends; it reads
  // Kt7::progress. Empty where the bar on the screen says it all.
  std::function<void(Kt7&)> progress;
  // Told before a chip engine runs: 0 lets it run, anything else refuses it (the hook has shown
  // why). Then told once it has ended, with its result.
  std::function<int(Kt7&, const ChipStep&)> beforeStep;
  std::function<void(Kt7&, const ChipStep&, int result)> afterStep;
  // A file has been loaded into the buffer (LoadStart to LoadEnd).
  std::function<void(Kt7&)> loaded;
  // A data verify has just found a difference ("NG"), before its key wait.
  std::function<void(Kt7&)> verifyDiffers;
  // A word's entry in the run's record has begun or ended (the main loop tells it).
  std::function<void(Kt7&)> recordChanged;
  // The run is over, its report written, with this exit code.
  std::function<void(Kt7&, int exitCode)> runEnded;
  // What the menu, the keys and the editor run (app/ fills it).
  Commands commands;
};

// screen/, link/ and buffer/ are handed the narrow contexts it derives from, one over the other
// (the screen's, the link's, the buffer store's), and reach only their records and those of the
// layers below them; catalogue/ and the layers above buffer/ take the whole instance.
struct Kt7 : BufferContext {
  explicit Kt7(platform::Pc& platform) : BufferContext(platform), pc(platform) {}

  // The bundle the instance was made with; its clock, console and speaker are reached through
  // the contexts (kt.clock, kt.console, kt.speaker).
  platform::Pc& pc;
  Hooks hooks;
  OperationProgress progress;
  ReadCheck readCheck;  // the last read's check against the programmer's block sums
  ProgramOptions options;
  DeviceState device;  // the selected device's fields (catalogue/)
  DeviceSelection selection;
  RunRecord record;
  ViewState view;  // the buffer view's fields (editor/)
  // The program state's fields that the layers above buffer/ share: the main menu and batch
  // mode, the stored range, the file name.
  AppState state;

  // The command-line words after the program name, and the current one.
  std::vector<std::string> args;
  std::size_t nextArg = 0;
  // The batch word the main loop took last, as the operator typed it.
  std::optional<std::string> lastBatchWord;
  // Its pass of the main loop has begun and not yet ended.
  bool batchWordRunning = false;

  // The line that says why the batch stopped, when a word failed ("VERIFY failed: NG : 023456 00
  // DC"); empty while the batch runs and after one that did not fail.
  std::string batchFailure;

  bool screenBuilt = false;  // the full-screen interface has been set up
  // The line hung up and has not been opened again since (app/line_reopen.h).
  bool lineLost = false;
};

}  // namespace kt7
