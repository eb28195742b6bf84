#include "app/launch_options.h"

#include <string_view>

namespace kt7 {

LaunchOptions parseLaunchOptions(int argc, const char* const* argv) {
  LaunchOptions options;
  int i = 1;
  // Every word that begins with "-" is an option, so that a mistyped one never reaches the
  // port and the programmer as a batch word.
  for (; i < argc; ++i) {
    std::string_view arg = argv[i];
    if (!arg.starts_with("-")) break;
    if (arg == "--help" || arg == "-h")
      options.help = true;
    else if (arg == "--version" || arg == "-V")
      options.version = true;
    else if (arg == "--list-devices")
      options.listDevices = true;
    else if (arg == "--dump-screen")
      options.dumpScreen = true;
    else if (arg == "--sim")
      options.sim = "";
    else if (arg.starts_with("--sim="))
      options.sim = std::string(arg.substr(6));
    else {
      options.error = "unknown option " + std::string(arg);
      return options;
    }
  }
  for (; i < argc; ++i) {
    std::string_view arg = argv[i];
    if (arg.starts_with("-")) {
      options.error =
          "option " + std::string(arg) + " after COM= or a batch command: options come first";
      return options;
    }
    options.args.emplace_back(arg);
  }
  return options;
}

std::string usageText() {
  return R"(Usage: kt7 [OPTIONS] [COM=n] [BATCH COMMAND ...]

The control program of the KT-7 device programmer on a serial line.

Options (only before COM= and the batch commands):
  --sim[=OPTIONS]   use the simulated programmer on the chosen port
  --dump-screen     print the final screen as text after the terminal is restored
  --list-devices    print the device catalogue (index, part, size, width, erasable, IDs, ROM type)
  -V, --version     print the version and exit
  -h, --help        print this text and exit

COM=n selects the port 1 to 4 (default 1).

Environment:
  KT7_COM1 ... KT7_COM4   the device of each port (default /dev/ttyS0 ... /dev/ttyS3);
                          "sim" or "sim:OPTIONS" selects the simulated programmer
  TMP                     directory of the spill file (else the system's temporary directory)
  KT7_BEEP=off            silences the beep
  KT7_SILENCE=SECONDS     with no key source, a wait without a time limit (a slow chip's
                          answer, clear-to-send) ends after this silence (default 300)

Holding Shift in the main menu shows the stored range; Enter then runs the highlighted chip
operation on it. On the Linux console and in terminals that speak the kitty keyboard protocol,
Shift works as on the PC; in other terminals Shift+Enter works, and F12 stands in for holding
Shift (until F12 or Esc).

Exit codes: 0 after QUIT, 1 after a start-up failure, 3 when a run without a terminal needed a
key, 128 + n after signal n.
)";
}

}  // namespace kt7
