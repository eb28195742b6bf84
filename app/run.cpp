#include "app/run.h"

#include <ostream>
#include <string>

#include "app/commands.h"
#include "app/main_loop.h"
#include "app/port_table.h"
#include "app/startup.h"
#include "app/station_launch.h"
#include "core/kt7.h"
#include "ops/operation_screen.h"
#include "platform/unwind.h"
#include "production/batch_failure.h"
#include "production/production_run.h"
#include "production/run_report.h"
#include "production/station_log.h"

namespace kt7 {
namespace {

int runToTheEnd(Kt7& kt, const StationLaunch* station) {
  int code = startUp(kt);
  kt.record.startUpEndedUtcMs = utcNowMs();
  kt.record.startUpResult = code;
  if (code != 0) return code;
  if (station) return runStationLoop(kt, *station);
  runMainLoop(kt);
  return 0;
}

// Where the batch stopped: the word the main loop took last and how many were left unrun.
std::string batchEnding(const Kt7& kt) {
  if (!kt.lastBatchWord) return "";
  const std::string word = "\"" + *kt.lastBatchWord + "\"";
  const std::size_t left = kt.args.size() - kt.nextArg;
  if (left == 0) return "the batch stopped at its last word, " + word;
  return "the batch stopped at " + word + "; the " +
         (left == 1 ? std::string("word") : std::to_string(left) + " words") +
         " after it did not run";
}

}  // namespace

RunResult runKt7(platform::Pc& pc, std::vector<std::string> args, const ProgramOptions& options) {
  Kt7 kt(pc);
  kt.args = std::move(args);
  kt.options = options;
  kt.hooks.commands = programCommands();
  return runProgram(kt);
}

RunResult runProgram(Kt7& kt, const StationLaunch* station) {
  int code;
  kt.record.startedUtcMs = utcNowMs();
  // A wait that no key can answer, or a signal, unwinds to here; the normal shutdown follows
  // either way, so the programmer is left at 9,600 bits per second and no spill file remains.
  try {
    code = runToTheEnd(kt, station);
  } catch (const platform::InputExhausted&) {
    // An engine that failed waits for a key before it returns: its progress ends here.
    endProgress(kt, -1);
    endBatchWord(kt, true);
    kt.record.endReason = "the run waited for a key that could not come";
    code = 3;
  } catch (const platform::Terminated& t) {
    // A signal during an engine: its progress ends as one that failed.
    endProgress(kt, -1);
    kt.record.endReason = "ended by signal " + std::to_string(t.signal);
    code = 128 + t.signal;
  }
  // Before the shutdown removes the spill file: the record's digests read the buffer.
  finishRecord(kt, !kt.args.empty() && isPortArgument(kt.args[0]));
  if (code != 1) {
    try {
      shutDown(kt);
    } catch (const platform::Terminated&) {
      // A second signal during shutdown: the owners of the spill file and the port still clean up.
    }
  }
  kt.record.endedUtcMs = utcNowMs();
  // A log or report that cannot be written has its own exit code, over a chip's failure: a
  // station must stop for it.
  constexpr int kRecordLost = 4;
  if (!kt.record.logError.empty() && (code == 0 || code == 3)) code = kRecordLost;
  if (!kt.options.production.reportFile.empty()) {
    std::string error;
    if (!writeReport(kt, code, error)) {
      kt.pc.err << "kt7: the report cannot be written: " << error << '\n';
      if (code == 0 || code == 3) code = kRecordLost;
    }
  }
  if (kt.hooks.runEnded) kt.hooks.runEnded(kt, code);
  // A station says itself why it stopped.
  if (station) return {code, kt.screenBuilt, "", ""};
  return {code, kt.screenBuilt, code == 3 ? batchEnding(kt) : "", kt.batchFailure};
}

}  // namespace kt7
