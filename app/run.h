#pragma once
// app/ -- the program as the operator starts it.
// Duty: start-up and shutdown, the launch options, the main loop with its tables of menu items
// and keys, batch mode, the progress lines for scripts, main(). How: builds a Kt7 on a Pc and
// dispatches each key through the tables to the layers below. May touch: every layer, and
// sim/ for --sim.
//
// One whole run of the program on a platform: start-up, main loop, shutdown.
#include <string>
#include <vector>

#include "core/program_options.h"
#include "platform/pc.h"

namespace kt7 {

struct RunResult {
  int exitCode;      // 0 after QUIT, 1 after a start-up failure, 3 when a key was needed that
                     // nothing could give, 128 + n after signal n
  bool screenBuilt;  // the full-screen interface was drawn (its final screen is worth showing)
  // For a batch run that ended needing a key: where the batch stopped, in words for the
  // operator; empty otherwise.
  std::string batchEnding;
  // For a batch that a failed word stopped: the failure in the words the screen showed
  // ("VERIFY failed: NG : 023456 00 DC"); empty otherwise.
  std::string failure;
};

struct Kt7;
struct StationLaunch;

// `args` are the words after the program name (the port argument and the batch commands).
RunResult runKt7(platform::Pc& pc, std::vector<std::string> args,
                 const ProgramOptions& options = {});
// The same on an instance made by the caller (a test that looks inside it during and after), with
// the commands its hooks carry (programCommands(), or a test's stand-ins); with `station`, the
// station loop of a job takes the main loop's place.
RunResult runProgram(Kt7& kt, const StationLaunch* station = nullptr);

}  // namespace kt7
