#pragma once
// The station loop of a job run: the station set up once (part, bus, image), then chip after chip
// on the same line, the station screen between them, each chip's flow run as batch mode runs it,
// and every chip tried counted, logged and reported.
#include <cstdint>
#include <functional>
#include <optional>
#include <ostream>
#include <string>

#include "production/station_report.h"

namespace kt7 {

struct Kt7;
struct Job;

// What the loop needs from above.
struct StationHooks {
  // Runs kt.args from kt.nextArg as batch words; true when every word ran.
  std::function<bool(Kt7&)> runWords;
  // The main screen as batch mode shows it, before a chip's flow.
  std::function<void(Kt7&)> showMainScreen;
  // Without a terminal: waits for the operator's line; true for the next chip, false to end.
  // Empty: the operator answers on the console (Enter, Esc).
  std::function<bool(Kt7&)> awaitLine;
  // A new chip is in the socket (the simulated programmer takes its next chip).
  std::function<void(Kt7&, int chip)> chipInserted;
  // After the line hung up, at the operator's Enter: opens the same line again once (greeting,
  // speed and device set-up as at start-up); true when it is back, false with `why`. Empty, or
  // without an operator at the console: a hang-up ends the run.
  std::function<bool(Kt7&, std::string& why)> reopenLine;
};

struct StationSetup {
  const Job* job = nullptr;
  StationIdentity who;
  std::optional<int> count;       // end after this many chips
  bool noPrompt = false;          // the next chip at once (a fixture changes them itself)
  std::ostream* lines = nullptr;  // one line per chip and the summary; nullptr: none (a screen)
  std::int64_t startedUtcMs = 0;  // when the program started (the start-up step's start)
};

// Runs the station after start-up: the exit code (0 when the run ended as asked; 1 when the
// station could not be set up; 3 after a link fault; 4 when a log or report could not be
// written).
int runStation(Kt7& kt, const StationSetup& setup, const StationHooks& hooks);

}  // namespace kt7
