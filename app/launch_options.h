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
  int readRepeat = 0;              // --read-repeat=N: unstable places read N times and voted
  bool lenientRecords = false;     // --lenient-records (ProgramOptions)
  std::optional<std::string> sim;  // --sim[=OPTIONS]: the simulated programmer on the chosen port
  std::optional<std::string> listPattern;  // --list-devices=PATTERN
  std::optional<std::string> findId;       // --find-id=MMDDDD
  std::optional<std::string> devicesFile;  // --devices=FILE: device records of the operator's own
  std::optional<std::string> imageSha256;  // --image-sha256=FILE[,OFFSET]
  bool json = false;                       // --json: --list-devices and --find-id as JSON
  // --progress=json (standard error, "") or --progress=json:FILE: the progress as JSON Lines.
  std::optional<std::string> progressJson;
  // -q / --quiet (-1), -v / --verbose (1): what goes to standard error besides the screen.
  int verbosity = 0;
  std::optional<std::string> traceFile;        // --trace=FILE: every byte of the line, in time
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
