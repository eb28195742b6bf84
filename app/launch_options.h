#pragma once
// The options of this system that come before the port argument and the batch commands.
#include <optional>
#include <string>
#include <vector>

namespace kt7 {

struct LaunchOptions {
  bool help = false;
  bool version = false;
  bool listDevices = false;
  bool dumpScreen = false;
  bool readCheck = true;           // --no-read-check: reads are not checked by the block sums
  std::optional<std::string> sim;  // --sim[=OPTIONS]: the simulated programmer on the chosen port
  std::vector<std::string> args;   // the rest: port argument and batch commands
  std::string error;               // set when an option is not known
};

// Options come before "COM=" and the first batch word; a word beginning with "-" is always an
// option, and one that is not known, or that comes later, sets `error`.
LaunchOptions parseLaunchOptions(int argc, const char* const* argv);

// The text of --help (the simulator's options are appended by the caller).
std::string usageText();

}  // namespace kt7
