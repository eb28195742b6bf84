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
    else if (arg == "--no-read-check")
      options.readCheck = false;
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
       kt7 --list-devices | --help | --version

The control program of the KT-7 device programmer on a serial line. Its screen
is 80 x 25: the terminal window must be at least 80 columns by 25 rows (the
common 80 x 24 is one row short).

Options (before COM= and the batch commands; any other "-" word is refused):
  --sim[=OPTIONS]   use the simulated programmer on the chosen port (see the
                    simulator options at the end)
  --dump-screen     print the final screen as text when the run ends
  --no-read-check   do not check reads against the programmer's block sums
                    (firmware 40 and later check every read: a block whose sum
                    differs is read again, and a chip that never reads the
                    same fails the read; this keeps the data as they came)
  --list-devices    print the device catalogue (index, part, size, width,
                    erasable, IDs, ROM type)
  -V, --version     print the version and exit
  -h, --help        print this text and exit

The port:
  COM=n             port 1 to 4 (default 1), the device that KT7_COMn names.
  A device that cannot report its modem lines (a pseudo-terminal, some USB
  adapters) counts as connected. A line that another program is using is
  refused at start-up.

Environment:
  KT7_COM1 ... KT7_COM4  the device of each port (default /dev/ttyS0 ...
                     /dev/ttyS3); "sim" or "sim:OPTIONS" is the simulator
  KT7_CARRIER=ignore carrier detect always present (for an adapter that
                     reports it wrongly)
  TMP                directory of the spill file (else $TMPDIR, else /tmp)
  KT7_BEEP=off       silences the beep
  KT7_SILENCE=SECONDS  with no key source, a wait without a time limit (a slow
                     chip, clear-to-send) ends after this silence (default 300)

Keys in the main menu:
  1-9 A-D Q  choose an item    Up Down  move    Enter  run it (on Q: quit)
  F1 load  F2 save  F3 move  F4 fill  F5 swap even/odd  F6 go to address
  F7 view size  F8 erase  F9 protect (if the device has them)  F10 clear buffer
  Tab  edit in the buffer panel    Home  edit full screen    PgUp PgDn  page
Keys in the editor:
  0-9 A-F, or characters, or decimal digits: change the byte at the cursor
  arrows Enter PgUp PgDn  move    Tab  hex or character entry
  Home  panel or full screen    F8 layout  F9 radix (full screen only)
  F1-F7 F10  as in the menu     Esc  back to the menu

Holding Shift:
  In the main menu, holding Shift shows the stored range and Enter runs the
  highlighted chip operation on it without questions. The mode is chosen at
  start-up:
  - the Linux console: the shift state is read from the kernel;
  - a terminal that speaks the kitty keyboard protocol reports Shift itself;
  - any other terminal: Shift+Enter works, and F12 stands in for holding
    Shift (the range box stays until F12 or Esc).

Batch commands (after COM=n; batch mode starts when the first word begins
with T; numbers are hexadecimal):
  T=PART[,n]         select the device by part name (T alone: by its ID code)
  B W V R P|BWV WV RV  blank check, write, verify, read, the combined runs;
                     =START,END,BUFFERSTART sets the range (else the stored one)
  BUS=B|W|L[,ROMNO]  bus size and ROM number
  L=FILE[,OFFSET]    load a file        S=FILE[,START,END]  save the buffer
  SWAP[=START,END]   swap even and odd bytes               Q  quit
  A word that fails ends batch mode; the program goes on interactively.
  Example: kt7 COM=1 T=AM29F002BT L=image.hex W V Q

Exit codes:
  0 after QUIT, 1 after a start-up failure, 3 when a run without a terminal
  needed a key, 128 + n after signal n.
)";
}

}  // namespace kt7
