#include "app/launch_options.h"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <string_view>

#include "app/port_table.h"
#include "production/serial_number.h"

namespace kt7 {

namespace {

bool isHex(std::string_view text) {
  for (char c : text)
    if (!std::isxdigit(static_cast<unsigned char>(c))) return false;
  return true;
}

// The options that take a value after "=": true when `arg` is one of them (`error` set when its
// value is wrong).
bool valueOption(std::string_view arg, LaunchOptions& options, std::string& error) {
  std::size_t equals = arg.find('=');
  if (equals == std::string_view::npos) return false;
  const std::string_view name = arg.substr(0, equals);
  const std::string value(arg.substr(equals + 1));
  ProductionOptions& p = options.production;
  auto needValue = [&] {
    if (value.empty()) error = std::string(name) + " needs a value after \"=\"";
    return !value.empty();
  };
  if (name == "--report") {
    if (needValue()) p.reportFile = value;
  } else if (name == "--expect-sha256") {
    if (value.size() != 64 || !isHex(value)) {
      error = "--expect-sha256 needs the 64 hexadecimal digits of a SHA-256";
    } else {
      std::string lower = value;
      for (char& c : lower) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
      p.expectSha256 = lower;
    }
  } else if (name == "--serial") {
    SerialNumbering numbering;
    if (parseSerialNumbering(value, numbering, error)) p.serial = numbering;
  } else if (name == "--serial-file") {
    if (needValue()) p.serialFile = value;
  } else if (name == "--serial-job") {
    if (value.empty() || value.find_first_of(" \t\r\n") != std::string::npos)
      error = "--serial-job needs a name without blanks";
    else
      p.serialJob = value;
  } else if (name == "--serial-reuse") {
    if (value != "failed")
      error = "--serial-reuse takes \"failed\" (the numbers of failed chips, which are destroyed)";
    else
      p.serialReuseFailed = true;
  } else if (name == "--log") {
    if (needValue()) p.logFile = value;
  } else if (name == "--devices") {
    if (needValue()) options.devicesFile = value;
  } else if (name == "--read-repeat") {
    int n = 0;
    auto [end, ec] = std::from_chars(value.data(), value.data() + value.size(), n);
    if (value.empty() || ec != std::errc() || end != value.data() + value.size() || n < 3 ||
        n > 31 || n % 2 == 0)
      error = "--read-repeat needs an odd number from 3 to 31";
    else
      options.readRepeat = n;
  } else if (name == "--image-sha256") {
    if (needValue()) options.imageSha256 = value;
  } else if (name == "--serial-db") {
    if (needValue()) p.serialDb = value;
  } else if (name == "--serial-release") {
    if (value.empty() || value.size() > 19 || !std::all_of(value.begin(), value.end(), ::isdigit))
      error = "--serial-release needs the decimal serial number to free";
    else
      options.serialRelease = std::stoull(value);
  } else if (name == "--job") {
    if (needValue()) options.station.jobFile = value;
  } else if (name == "--count") {
    if (value.empty() || value.size() > 9 || !std::all_of(value.begin(), value.end(), ::isdigit) ||
        std::stoi(value) < 1)
      error = "--count needs a number of chips, at least 1";
    else
      options.station.count = std::stoi(value);
  } else if (name == "--station") {
    if (needValue()) options.station.station = value;
  } else if (name == "--operator") {
    if (needValue()) options.station.operatorName = value;
  } else if (name == "--list-devices") {
    if (needValue()) options.listPattern = value;
  } else if (name == "--progress") {
    if (value == "json")
      options.progressJson = "";
    else if (value.starts_with("json:") && value.size() > 5)
      options.progressJson = value.substr(5);
    else
      error = "--progress takes json or json:FILE";
  } else if (name == "--trace") {
    if (needValue()) options.traceFile = value;
  } else if (name == "--find-id") {
    if (value.size() != 6 || !isHex(value))
      error = "--find-id needs six hexadecimal digits (maker, then device: MMDDDD)";
    else
      options.findId = value;
  } else {
    return false;
  }
  return true;
}

// The station options need a job, and a job brings its own part, image and flow: true words
// beside it would be a second, unlocked job.
std::string stationConflict(const LaunchOptions& o) {
  const StationOptions& s = o.station;
  if (s.jobFile.empty()) {
    if (s.dumpJob) return "--dump-job needs --job=FILE";
    if (s.count) return "--count needs --job=FILE";
    if (s.noPrompt) return "--no-prompt needs --job=FILE";
    if (!s.station.empty()) return "--station needs --job=FILE";
    if (!s.operatorName.empty()) return "--operator needs --job=FILE";
    return "";
  }
  const ProductionOptions& p = o.production;
  if (p.serial) return "--serial comes from the job (its \"serial\"), not the command line";
  if (p.expectSha256) return "--expect-sha256 comes from the job (its \"image_sha256\")";
  if (p.checkId) return "--check-id comes from the job (its \"check_id\")";
  return "";
}

}  // namespace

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
    else if (arg == "--lenient-records")
      options.lenientRecords = true;
    else if (arg == "--json")
      options.json = true;
    else if (arg == "-q" || arg == "--quiet" || arg == "-v" || arg == "--verbose") {
      const int level = arg == "-q" || arg == "--quiet" ? -1 : 1;
      if (options.verbosity == -level) {
        options.error = "-q (--quiet) and -v (--verbose) exclude each other";
        return options;
      }
      options.verbosity = level;
    } else if (arg == "--sim")
      options.sim = "";
    else if (arg == "--hash")
      options.production.hash = true;
    else if (arg == "--diff")
      options.production.diff = true;
    else if (arg == "--check-id")
      options.production.checkId = true;
    else if (arg == "--overwrite")
      options.production.overwrite = true;
    else if (arg == "--dump-job")
      options.station.dumpJob = true;
    else if (arg == "--no-prompt")
      options.station.noPrompt = true;
    else if (arg.starts_with("--sim="))
      options.sim = std::string(arg.substr(6));
    else if (std::string error; valueOption(arg, options, error)) {
      if (!error.empty()) {
        options.error = error;
        return options;
      }
    } else {
      options.error = "unknown option " + std::string(arg);
      return options;
    }
  }
  if (options.json && !options.listDevices && !options.listPattern && !options.findId) {
    options.error = "--json is the form of --list-devices and --find-id, which are not given";
    return options;
  }
  // The repeated read is built on the check's sums; without them it would vote on nothing.
  if (options.readRepeat != 0 && !options.readCheck) {
    options.error = "--read-repeat needs the read check, which --no-read-check turns off";
    return options;
  }
  if (options.serialRelease && options.production.serialDb.empty()) {
    options.error = "--serial-release needs --serial-db=URI";
    return options;
  }
  if (!options.production.serialDb.empty() && !options.production.serialFile.empty()) {
    options.error = "--serial-db and --serial-file: give one of them";
    return options;
  }
  if (!options.production.serialDb.empty() && !options.production.serial &&
      options.station.jobFile.empty() && !options.serialRelease) {
    options.error = "--serial-db is the state of --serial, which is not given";
    return options;
  }
  // A job gives the serial format itself.
  if (!options.production.serial && options.station.jobFile.empty()) {
    const ProductionOptions& p = options.production;
    const char* alone = !p.serialFile.empty()  ? "--serial-file is the state"
                        : !p.serialJob.empty() ? "--serial-job names the job"
                        : p.serialReuseFailed  ? "--serial-reuse says what becomes"
                                               : nullptr;
    if (alone != nullptr) {
      options.error = std::string(alone) + " of --serial, which is not given";
      return options;
    }
  }
  if (options.imageSha256 && i < argc) {
    options.error = "--image-sha256 opens no port and takes no batch commands, and \"" +
                    std::string(argv[i]) + "\" came with it";
    return options;
  }
  if (std::string why = stationConflict(options); !why.empty()) {
    options.error = why;
    return options;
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
  if (!options.station.jobFile.empty() && !options.args.empty() &&
      !(options.args.size() == 1 && isPortArgument(options.args[0]))) {
    options.error = "a job brings its own batch words: \"" + options.args.back() +
                    "\" cannot come with --job (only COM=n may)";
    return options;
  }
  // The information options answer alone: a word beside them would be silently dropped, and a
  // script that meant something else by it would never know.
  if ((options.help || options.version) && argc > 2) {
    auto informational = [](std::string_view w) {
      return w == "--help" || w == "-h" || w == "--version" || w == "-V";
    };
    int asked = 1;
    while (!informational(argv[asked])) ++asked;
    const std::string_view other = argv[asked == 1 ? 2 : 1];
    options.error = std::string(argv[asked]) + " takes no other words, and \"" +
                    std::string(other) + "\" came with it";
  }
  return options;
}

std::string usageText() {
  return R"(Usage: kt7 [OPTIONS] [COM=n] [BATCH COMMAND ...]
       kt7 [--devices=FILE] --list-devices[=PATTERN] [--json]
       kt7 [--devices=FILE] --find-id=MMDDDD [--json]
       kt7 --help | --version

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
  --read-repeat=N   N odd, 3 to 31: for a weak old chip, after each read the
                    programmer's block sums are asked N times, the pieces of
                    128 bytes whose sums vary are read again until each bit
                    settles by a vote, and a bit that does not settle fails
                    the read naming its address (summary on standard error,
                    a "stability" section in --report); not with
                    --no-read-check
  --lenient-records read record files as today's tools write them: Intel HEX
                    start records (05) and Motorola S6 count records are
                    skipped, a file without its end record loads, and the
                    endings .s19 .s28 .s37 .srec .sx (Motorola S) and .ihex
                    .ihx (Intel HEX) select the format
  --list-devices    print the device catalogue (index, part, size, width,
                    erasable, IDs, ROM type)
  --list-devices=PATTERN  only the records whose part name matches (* ? [..],
                    any case)
  --find-id=MMDDDD  the records that carry this ID (maker, then device)
  --devices=FILE    device records of your own (TOML), each a copy of a
                    built-in record with another name, ID, label or size;
                    found by T=NAME and by ID after the built-in ones, and
                    listed after them (see the README's "Adding a device
                    record")
  --json            with --list-devices or --find-id: the records as JSON
                    (every field of the text form, the set-up code's meaning,
                    and each record's origin)
  -q, --quiet       standard error says only what failed (and what an option
                    such as --hash asks for): no progress lines, no notes
  -v, --verbose     standard error also says what kt7 is doing: the link's
                    speed and block mode, each device set-up, each recovery
                    of the link and why
  --progress=json[:FILE]  the progress as JSON Lines, one event a line: on
                    standard error instead of the progress line (only in a
                    run without a screen), or into FILE (also while the
                    screen is up)
  --trace=FILE      every byte on the line each way, with its time and its
                    meaning, and the operations and waits around them, into
                    FILE (flushed before each wait; at most 64 MiB, then a
                    note and no more)
  -V, --version     print the version and exit
  -h, --help        print this text and exit

Production runs (see the README's "Production runs"):
  --report=FILE     write the run as JSON when it ends, however it ends; FILE
                    may hold {serial} {host} {time} {pid}
  --hash            print CRC-32 and SHA-256 of each load, write, verify and
                    read on standard error
  --expect-sha256=HEX  refuse to write or verify unless the loaded image has
                    this SHA-256
  --image-sha256=FILE[,OFFSET]  print the SHA-256 that --expect-sha256 wants
                    for FILE loaded as L=FILE[,OFFSET] loads it (gaps count as
                    FF from the first to the last byte loaded); opens no port
  --diff            a verify that fails reads the chip back and lists every
                    differing byte (standard error, report)
  --check-id        read the chip's ID before the first write, erase or
                    protect and refuse another part's
  --serial=ADDR,FIRST[,WIDTH[,FORMAT]]  a serial number into the buffer at
                    ADDR (hex) before each write; FIRST decimal, WIDTH bytes
                    (default 4), FORMAT le, be, bcd or ascii (default le)
  --serial-file=FILE  the shared state of the numbers (default
                    $XDG_STATE_HOME/kt7/serial, ~/.local/state/kt7/serial)
  --serial-job=JOB  the job the state file's numbers belong to; a file of
                    another job, or of another --serial format, is refused
  --serial-reuse=failed  the numbers of failed chips (which are destroyed) are
                    given out again; else a number that may be on a chip is
                    spent
  --log=FILE        one CSV line per chip tried: time, port, part, serial,
                    SHA-256, result, reason
  --overwrite       a batch save rewrites an existing file without asking, and
                    the report may replace an existing file
  --serial-db=postgresql://USER:PASSWORD@HOST/DB  the numbers, their states and
                    the chips' records in PostgreSQL, shared by the stations of
                    several PCs (instead of --serial-file)
  --serial-release=N  free number N, left reserved by a station that died,
                    in the --serial-db sequence (the job's, else "kt7"); exit

A production station (see the README's "A production station"):
  --job=FILE        run the station that the job file describes: start up once,
                    then chip after chip, the station screen between them
  --dump-job        print the job as kt7 understood it and exit (with --job)
  --count=N         end the station run after N chips
  --no-prompt       take the next chip without waiting for Enter (a fixture
                    that changes the chips itself)
  --station=NAME    the station's name in the records (default the job's, else
                    the host's); only where the job's operator_may allows it
  --operator=NAME   the operator's name in the records (default the login name)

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
  XDG_STATE_HOME     the folder of the default --serial-file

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
  0 after QUIT, 1 after a start-up failure (its message on standard error),
  2 after a usage error (an unknown or misplaced option, a bad --sim= option,
  a word beside --help or --version, a --devices file that is refused, a job
  file refused, a file to write that cannot be), 3 when a word failed, a run
  without a terminal needed a key or a station stopped at a link fault, 4 when
  the log or the report could not be written, 128 + n after signal n.
)";
}

}  // namespace kt7
