// kt7: the control program of the KT-7 device programmer.
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iostream>
#include <memory>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "app/batch_command.h"
#include "app/chip_lookup.h"
#include "app/commands.h"
#include "app/launch_options.h"
#include "app/port_table.h"
#include "app/run.h"
#include "app/station_launch.h"
#include "catalogue/device_catalogue.h"
#include "catalogue/device_list.h"
#include "catalogue/user_devices.h"
#include "core/kt7.h"
#include "link/line_trace.h"
#include "link/traced_line.h"
#include "platform/console/console.h"
#include "platform/console/headless_input.h"
#include "platform/console/speaker.h"
#include "platform/pc.h"
#include "platform/serial/termios_line.h"
#include "platform/signals.h"
#include "platform/terminal/terminal_session.h"
#include "platform/terminal/terminal_supervisor.h"
#include "platform/time/real_clock.h"
#include "platform/time/virtual_clock.h"
#include "production/device_list_json.h"
#include "production/image_digest.h"
#include "production/output_paths.h"
#include "production/serial_db.h"
#include "production/serial_state.h"
#include "production/station_log.h"
#include "sim/options.h"
#include "sim/simulated_programmer.h"

namespace kt7 {
namespace {

using platform::EnvLookup;

// The command line itself is wrong, as the shell's own tools report it; nothing was opened.
constexpr int kUsageError = 2;

bool isSimDevice(const std::string& device) {
  return device == "sim" || device.starts_with("sim:");
}

std::string simOptionsOf(const std::string& device) {
  return device.size() > 4 ? device.substr(4) : "";
}

// The device records of --devices=FILE, read before anything is opened: the exit code of a
// file that is refused, or nothing.
std::optional<int> readDeviceFile(const LaunchOptions& launch,
                                  std::shared_ptr<const UserDeviceTable>& user) {
  if (!launch.devicesFile) return std::nullopt;
  auto table = std::make_shared<UserDeviceTable>();
  std::string error;
  if (!readUserDevices(*launch.devicesFile, *table, error)) {
    // One line per reason, each as the shell's tools give a file's errors.
    std::istringstream reasons(error);
    for (std::string line; std::getline(reasons, line);) std::cerr << "kt7: " << line << '\n';
    std::cerr << "kt7: the device file " << *launch.devicesFile
              << " is refused; nothing was opened\n";
    return kUsageError;
  }
  user = std::move(table);
  return std::nullopt;
}

// The exit code of a command line that asks for something no port is needed for (a mistake,
// the help, the version, the catalogue), or nothing.
std::optional<int> answerAlone(const LaunchOptions& launch,
                               std::shared_ptr<const UserDeviceTable>& user) {
  if (!launch.error.empty()) {
    std::cerr << "kt7: " << launch.error << "\nTry 'kt7 --help'.\n";
    return kUsageError;
  }
  if (launch.help) {
    // The simulator's own list (shared with kt7-sim --help) brings its heading.
    std::cout << usageText() << '\n' << sim::simOptionsUsage();
    return 0;
  }
  if (launch.version) {
    std::cout << "kt7 " KT7_VERSION "\n";
    return 0;
  }
  if (std::optional<int> refused = readDeviceFile(launch, user)) return *refused;
  if (launch.listDevices) {
    if (launch.json)
      printDeviceListJson(std::cout, user.get(), [](const DeviceRecord&) { return true; });
    else
      printDeviceList(std::cout, user.get());
    return 0;
  }
  // A search that finds nothing says so, and ends as a failed look-up does (its JSON form with
  // no records, so that a script reads a document either way).
  if (launch.listPattern) {
    const std::string& pattern = *launch.listPattern;
    const int found = launch.json ? printDeviceListJson(std::cout, user.get(),
                                                        [&](const DeviceRecord& r) {
                                                          return partNameMatches(r, pattern);
                                                        })
                                  : printDevicesNamed(std::cout, pattern, user.get());
    if (found > 0) return 0;
    std::cerr << "kt7: no part name matches " << pattern << '\n';
    return 1;
  }
  if (launch.findId) {
    const std::string& id = *launch.findId;
    const int found =
        launch.json ? printDeviceListJson(std::cout, user.get(),
                                          [&](const DeviceRecord& r) { return carriesId(r, id); })
                    : printDevicesWithId(std::cout, id, user.get());
    if (found > 0) return 0;
    std::cerr << "kt7: no device has the ID " << id << '\n';
    return 1;
  }
  return std::nullopt;
}

// The environment as the program sees it: --sim puts the simulated programmer behind the
// chosen port, as KT7_COMn=sim:OPTIONS would.
EnvLookup environmentOf(const LaunchOptions& launch, int port) {
  return [sim = launch.sim, port](const std::string& name) -> std::optional<std::string> {
    if (sim && name == portVariable(port)) return sim->empty() ? "sim" : "sim:" + *sim;
    const char* value = std::getenv(name.c_str());
    if (!value) return std::nullopt;
    return std::string(value);
  };
}

// The simulator's options choose the clock, so they are checked before anything starts: the
// clock, or the exit code of options that are wrong.
std::optional<int> chooseClock(const LaunchOptions& launch, const EnvLookup& env, int port,
                               std::unique_ptr<platform::Clock>& clock) {
  bool virtualClock = false;
  if (port >= 1 && port <= 4) {
    std::string device = env(portVariable(port)).value_or("");
    if (isSimDevice(device)) {
      sim::SimOptions options;
      std::string error;
      if (!sim::parseSimOptions(simOptionsOf(device), options, error)) {
        // Typed as --sim=, it is the command line that is wrong; from KT7_COMn, the port.
        std::cerr << "kt7: " << error << '\n' << (launch.sim ? "Try 'kt7 --help'.\n" : "");
        return launch.sim ? kUsageError : 1;
      }
      virtualClock = options.virtualClock;
    }
  }
  if (virtualClock)
    clock = std::make_unique<platform::VirtualClock>();
  else
    clock = std::make_unique<platform::RealClock>();
  return std::nullopt;
}

// The program's options from the command line and the environment.
ProgramOptions programOptionsOf(const LaunchOptions& launch, const EnvLookup& env,
                                std::shared_ptr<const UserDeviceTable> user) {
  ProgramOptions options{.lenientRecords = launch.lenientRecords,
                         .readCheck = launch.readCheck,
                         .readRepeat = launch.readRepeat,
                         .production = launch.production,
                         .userDevices = std::move(user)};
  if (options.production.serial && options.production.serialFile.empty() &&
      options.production.serialDb.empty())
    options.production.serialFile = defaultSerialFile(env);
  return options;
}

// --image-sha256=FILE[,OFFSET]: the offset read as a batch word reads a number.
int printImageDigest(platform::Pc& pc, const std::string& argument, const ProgramOptions& options) {
  const std::size_t comma = argument.rfind(',');
  const std::string file = comma == std::string::npos ? argument : argument.substr(0, comma);
  const std::int32_t offset =
      comma == std::string::npos ? 0 : parseBatchNumber(argument.substr(comma + 1).c_str());
  return printImageSha256(pc, argument, file, offset, options);
}

// What goes to the error output once the terminal is itself again: what was held while the
// screen was up, then why the run ended where it did (a station has said that itself).
void reportEnd(const RunResult& result, const std::string& heldErrors, bool station) {
  std::cerr << heldErrors;
  if (station) return;
  if (result.exitCode == 3 && !result.failure.empty())
    std::cerr << "kt7: " << result.failure << '\n';
  if (!result.batchEnding.empty()) std::cerr << "kt7: " << result.batchEnding << '\n';
  if (result.exitCode == 3)
    std::cerr << "kt7: the program waited for a key, but standard input is not a terminal "
                 "(keys cannot come from a pipe or a file); the run ends with exit code 3\n";
}

// Each simulated programmer writes its chip to out=FILE: a chip that cannot be written makes a
// run that went well a failure.
int saveSimulatedChips(const std::vector<std::shared_ptr<sim::SimulatedProgrammer>>& simulators,
                       int exitCode) {
  for (const auto& simulator : simulators) {
    std::string error;
    if (simulator->saveChip(error)) continue;
    std::cerr << "kt7: " << error << '\n';
    if (exitCode == 0) exitCode = 1;
  }
  return exitCode;
}

// One run on the console of this process: the terminal when there is one, else headless.
int runOnConsole(const LaunchOptions& launch, const EnvLookup& env, platform::Clock& clock,
                 const std::shared_ptr<const UserDeviceTable>& user, StationLaunch* station) {
  // The files the options write are opened before anything else, so that one that cannot be is
  // a mistake of the command line and nothing has started.
  std::shared_ptr<LineTrace> trace;
  if (launch.traceFile) {
    std::string error;
    trace = LineTrace::open(*launch.traceFile, clock.now(), error);
    if (!trace) {
      std::cerr << "kt7: --trace=" << error << '\n';
      return kUsageError;
    }
  }
  std::ofstream progressFile;
  if (launch.progressJson && !launch.progressJson->empty()) {
    progressFile.open(*launch.progressJson, std::ios::out | std::ios::trunc);
    if (!progressFile) {
      std::cerr << "kt7: --progress=json:" << *launch.progressJson
                << ": cannot be written: " << std::strerror(errno) << '\n';
      return kUsageError;
    }
  }
  platform::TerminationSignals signals;
  platform::watchTermination(clock);
  platform::HeadlessInput headless;
  platform::Console console(headless);
  platform::SilentSpeaker silent;
  // Keys come from standard input when it is a terminal; drawing happens when standard output
  // is one.
  std::unique_ptr<platform::TerminalSession> terminal = platform::openTerminal(clock, console, env);
  if (terminal) console.setBackend(terminal->backend());
  platform::Speaker& speaker = terminal ? terminal->speaker() : silent;
  // While the terminal is ours nothing but the renderer may write to it: text for the error
  // output (start-up's messages included) is kept and written once the terminal is restored.
  std::ostringstream heldErrors;
  std::ostream& errors = terminal ? static_cast<std::ostream&>(heldErrors) : std::cerr;
  bool drawn = terminal && terminal->drawsScreen();
  sim::ChipLookup chips = catalogueChipLookup(user);
  // Kept beyond the run, so that a chip that cannot be written to out=FILE is reported.
  std::vector<std::shared_ptr<sim::SimulatedProgrammer>> simulators;

  platform::Pc pc{
      clock,
      console,
      speaker,
      std::cout,
      errors,
      env,
      [&](const std::string& device, std::string& error) -> std::unique_ptr<platform::SerialLine> {
        std::unique_ptr<platform::SerialLine> line;
        if (isSimDevice(device)) {
          auto simulator =
              sim::SimulatedProgrammer::create(clock, simOptionsOf(device), chips, error);
          if (!simulator) return nullptr;
          simulators.push_back(simulator);
          line = simulator->line();
        } else {
          line = platform::TermiosLine::openDevice(device, error,
                                                   platform::carrierModeOf(env("KT7_CARRIER")),
                                                   &clock, env("KT7_SIM_BREAK").value_or(""));
        }
        if (!line || !trace) return line;
        trace->note("device " + device, clock.now());
        return std::make_unique<TracedLine>(std::move(line), trace, clock);
      },
      nullptr};
  // Without a screen, the chip operations report their progress on standard error, unless that
  // is the terminal the keys come from (in raw mode there, lines would not begin at its left).
  const bool errorOutputFree = !drawn && (!terminal || !isatty(STDERR_FILENO));
  pc.quiet = launch.verbosity < 0;
  if (trace) pc.traceNote = [&](const std::string& text) { trace->note(text, clock.now()); };
  if (launch.verbosity > 0) pc.verbose = &errors;
  if (errorOutputFree && launch.verbosity >= 0) pc.progress = &std::cerr;
  // The JSON lines on standard error need it free as the progress line does; their file is
  // written whatever the terminal shows.
  if (launch.progressJson && launch.progressJson->empty()) {
    if (!errorOutputFree) {
      terminal.reset();
      std::cerr << "kt7: --progress=json writes to standard error, which the screen holds in this "
                   "run; --progress=json:FILE writes its lines into FILE\nTry 'kt7 --help'.\n";
      return kUsageError;
    }
    pc.progressJson = &std::cerr;
  } else if (progressFile.is_open()) {
    pc.progressJson = &progressFile;
  }

  RunResult result;
  if (station) {
    station->setup.job = &station->job;
    // Headless, the station prints a line per chip; the operator's Enter is a line on standard
    // input when no terminal gives keys.
    if (!drawn) station->setup.lines = &std::cout;
    if (!terminal)
      station->awaitLine = [](Kt7&) {
        std::string line;
        return static_cast<bool>(std::getline(std::cin, line));
      };
    station->chipInserted = [&simulators](Kt7& kt, int chip) {
      for (const auto& simulator : simulators) {
        std::string error;
        if (!simulator->insertChip(chip, error)) kt.pc.err << "kt7: " << error << '\n';
      }
    };
    ProgramOptions options = stationProgramOptions(launch, *station);
    options.userDevices = user;
    if (options.production.serial && options.production.serialFile.empty() &&
        options.production.serialDb.empty())
      options.production.serialFile = defaultSerialFile(env);
    Kt7 kt(pc);
    kt.args = stationWords(launch, *station);
    kt.options = options;
    kt.hooks.commands = programCommands();
    result = runProgram(kt, station);
  } else {
    result = runKt7(pc, launch.args, programOptionsOf(launch, env, user));
  }
  terminal.reset();  // the terminal is itself again before anything more is printed
  console.setBackend(headless);
  reportEnd(result, heldErrors.str(), station != nullptr);
  if (result.screenBuilt && (!drawn || launch.dumpScreen)) std::cout << console.dumpText();
  return saveSimulatedChips(simulators, result.exitCode);
}

}  // namespace

int run(int argc, char** argv) {
  LaunchOptions launch = parseLaunchOptions(argc, argv);
  std::shared_ptr<const UserDeviceTable> user;
  if (std::optional<int> answered = answerAlone(launch, user)) return *answered;
  // A job is read and checked before anything opens: a wrong one never meets a chip.
  std::unique_ptr<StationLaunch> station;
  if (!launch.station.jobFile.empty()) {
    station = std::make_unique<StationLaunch>();
    std::string error;
    if (!prepareStation(launch, *station, error)) {
      std::cerr << "kt7: " << error << '\n';
      return kUsageError;
    }
    if (launch.station.dumpJob) {
      std::cout << dumpJob(station->job);
      return 0;
    }
    station->setup.startedUtcMs = utcNowMs();
  }
  // The serial database is reached and its tables made before any port is opened: a station
  // that cannot take numbers never meets a chip.
  const std::string& db = station ? station->job.serialDb : launch.production.serialDb;
  if (!db.empty()) {
    std::string error;
    if (launch.serialRelease) {
      const std::string sequence = station ? station->job.name : "kt7";
      if (!releaseSerialInDb(db, sequence, *launch.serialRelease, error)) {
        std::cerr << "kt7: " << error << '\n';
        return 1;
      }
      std::cout << "kt7: serial number " << *launch.serialRelease << " of \"" << sequence
                << "\" is freed\n";
      return 0;
    }
    if (!prepareSerialDb(db, error)) {
      std::cerr << "kt7: " << error << '\n';
      return kUsageError;
    }
  }
  int port = portNumberOf(launch.args);
  EnvLookup env = environmentOf(launch, port);
  std::unique_ptr<platform::Clock> clock;
  if (std::optional<int> refused = chooseClock(launch, env, port, clock)) return *refused;
  if (launch.imageSha256) {
    platform::HeadlessInput headless;
    platform::Console console(headless);
    platform::SilentSpeaker silent;
    platform::Pc pc{
        *clock,
        console,
        silent,
        std::cout,
        std::cerr,
        env,
        [](const std::string&, std::string& error) -> std::unique_ptr<platform::SerialLine> {
          error = "no port is opened";
          return nullptr;
        },
        nullptr};
    return printImageDigest(pc, *launch.imageSha256, programOptionsOf(launch, env, user));
  }
  // The files the run is to write are tested before the port is opened: a station set up
  // wrong stops before a chip is in the socket.
  if (std::string why = productionFilesRefusal(programOptionsOf(launch, env, user).production);
      !why.empty()) {
    std::cerr << "kt7: " << why << '\n';
    return kUsageError;
  }
  return runOnConsole(launch, env, *clock, user, station.get());
}

}  // namespace kt7

int main(int argc, char** argv) {
  return kt7::platform::runSupervised([&] { return kt7::run(argc, argv); });
}
