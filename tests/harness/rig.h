#pragma once
// The whole program in a test: the real start-up, main loop and shutdown on a scripted console,
// a virtual clock and the simulated programmer on COM1 and COM2, with a temporary directory of
// its own as TMP. A test scripts keys (`keys()`), runs the program (`run()`) until it ends or
// waits for a key the script does not have, and then looks at the screen, AppState, the
// programmer's log and the files.
#include <memory>
#include <string>
#include <vector>

#include "app/commands.h"
#include "app/launch_options.h"
#include "app/run.h"
#include "app/station_launch.h"
#include "core/kt7.h"
#include "harness/test_pc.h"
#include "sim/simulated_programmer.h"

namespace kt7::test {

class Rig {
 public:
  // `simOptions` configure the simulated programmer, as after "--sim=".
  explicit Rig(std::string simOptions = "");
  ~Rig();
  Rig(const Rig&) = delete;
  Rig& operator=(const Rig&) = delete;

  platform::ScriptedInput& keys() { return pc.keys; }
  // Runs the program with these words after the program name, on `commandTable`.
  RunResult run(std::vector<std::string> args = {});

  // Runs a station as `kt7 LAUNCH-OPTIONS` would, with the job `station` was prepared from; the
  // simulated programmer takes a new chip at every insert (its inserts= and at= options). A
  // serial number state file, unless the job names one, is kept in tmpDir().
  RunResult runStation(const LaunchOptions& launch, StationLaunch& station);

  // The commands start-up, the main loop and the editor run: the program's own unless a test
  // puts stand-ins in.
  Commands commandTable = programCommands();
  // The command line's options for the next run.
  ProgramOptions options;

  // The program instance of the last run (also during it, from a keys().call()).
  Kt7& kt() { return *kt_; }
  const platform::Console& screen() const { return pc.console; }
  std::string row(int r) const { return pc.console.rowText(r); }
  std::string text(int r, int c, int n) const { return pc.console.text(r, c, n); }
  std::string errorOutput() const { return pc.err.str(); }
  // The simulated programmer, once the program has opened its port.
  sim::SimulatedProgrammer& programmer();
  bool hasProgrammer() const { return programmer_ != nullptr; }
  // Command lines the programmer received, in order, without their carriage returns.
  std::vector<std::string> commands();

  const std::string& tmpDir() const { return tmpDir_; }
  // Names of the "$TMP..." files in tmpDir().
  std::vector<std::string> spillFiles() const;

  TestPc pc;

 private:
  std::string simOptions_;
  std::string tmpDir_;
  std::shared_ptr<sim::SimulatedProgrammer> programmer_;
  std::unique_ptr<Kt7> kt_;
};

}  // namespace kt7::test
