#pragma once
// The options of this system that come before the port argument and the batch commands.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "core/production_options.h"
#include "core/station_options.h"

namespace kt7 {

struct LaunchOptions {
  bool help = false;
  bool version = false;
  bool listDevices = false;
  bool dumpScreen = false;
  bool readCheck = true;           // --no-read-check: reads are not checked by the block sums
  bool lenientRecords = false;     // --lenient-records (ProgramOptions)
  std::optional<std::string> sim;  // --sim[=OPTIONS]: the simulated programmer on the chosen port
  std::optional<std::string> listPattern;      // --list-devices=PATTERN
  std::optional<std::string> findId;           // --find-id=MMDDDD
  std::optional<std::uint64_t> serialRelease;  // --serial-release=N
  ProductionOptions production;                // serialFile empty: the default state file
  StationOptions station;                      // --job and the options of a station run
  std::vector<std::string> args;               // the rest: port argument and batch commands
  // A usage error (exit code 2): an unknown or misplaced option, a bad option value, or a word
  // beside --help or --version.
  std::string error;
};

// Options come before "COM=" and the first batch word; a word beginning with "-" is always an
// option, and one that is not known, or that comes later, sets `error`; so does any other word
// beside --help or --version.
LaunchOptions parseLaunchOptions(int argc, const char* const* argv);

// The text of --help (the simulator's options are appended by the caller).
std::string usageText();

}  // namespace kt7
