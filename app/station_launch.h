#pragma once
// A station run's launch: the job read and checked against the command line before anything
// opens, the program options it gives, and the station loop wired to the main loop.
#include <functional>
#include <string>
#include <vector>

#include "core/program_options.h"
#include "production/job_file.h"
#include "production/station_loop.h"

namespace kt7 {

struct Kt7;
struct LaunchOptions;

struct StationLaunch {
  Job job;
  StationSetup setup;  // its job points at `job` once the launch is where it stays
  // Without a terminal: the operator's next line (false at its end). Empty: console keys.
  std::function<bool(Kt7&)> awaitLine;
  std::function<void(Kt7&, int chip)> chipInserted;
};

// Reads --job and checks the command line against it: false with `error` set (a usage error).
bool prepareStation(const LaunchOptions& launch, StationLaunch& station, std::string& error);
// The program options and the words before the first chip (the port's, then the set-up's).
ProgramOptions stationProgramOptions(const LaunchOptions& launch, const StationLaunch& station);
std::vector<std::string> stationWords(const LaunchOptions& launch, const StationLaunch& station);
// After start-up: the station loop on the main loop's batch words. The exit code.
int runStationLoop(Kt7& kt, const StationLaunch& station);
// This machine's name, and the operator's login name.
std::string hostName();
std::string loginName();

}  // namespace kt7
