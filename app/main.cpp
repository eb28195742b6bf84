// kt7: the control program of the KT-7 device programmer.
#include <unistd.h>

#include <cstdlib>
#include <iostream>
#include <memory>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "app/chip_lookup.h"
#include "app/launch_options.h"
#include "app/port_table.h"
#include "app/run.h"
#include "app/serial_state.h"
#include "catalogue/device_list.h"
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

// The exit code of a command line that asks for something no port is needed for (a mistake,
// the help, the version, the catalogue), or nothing.
std::optional<int> answerAlone(const LaunchOptions& launch) {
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
  if (launch.listDevices) {
    printDeviceList(std::cout);
    return 0;
  }
  // A search that finds nothing says so, and ends as a failed look-up does.
  if (launch.listPattern) {
    if (printDevicesNamed(std::cout, *launch.listPattern) > 0) return 0;
    std::cerr << "kt7: no part name matches " << *launch.listPattern << '\n';
    return 1;
  }
  if (launch.findId) {
    if (printDevicesWithId(std::cout, *launch.findId) > 0) return 0;
    std::cerr << "kt7: no device has the ID " << *launch.findId << '\n';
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
ProgramOptions programOptionsOf(const LaunchOptions& launch, const EnvLookup& env) {
  ProgramOptions options{.lenientRecords = launch.lenientRecords,
                         .readCheck = launch.readCheck,
                         .production = launch.production};
  if (options.production.serial && options.production.serialFile.empty())
    options.production.serialFile = defaultSerialFile(env);
  return options;
}

// What goes to the error output once the terminal is itself again: what was held while the
// screen was up, then why the run ended where it did.
void reportEnd(const RunResult& result, const std::string& heldErrors) {
  std::cerr << heldErrors;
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
int runOnConsole(const LaunchOptions& launch, const EnvLookup& env, platform::Clock& clock) {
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
  sim::ChipLookup chips = catalogueChipLookup();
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
        if (isSimDevice(device)) {
          auto simulator =
              sim::SimulatedProgrammer::create(clock, simOptionsOf(device), chips, error);
          if (!simulator) return nullptr;
          simulators.push_back(simulator);
          return simulator->line();
        }
        return platform::TermiosLine::openDevice(device, error,
                                                 platform::carrierModeOf(env("KT7_CARRIER")),
                                                 &clock, env("KT7_SIM_BREAK").value_or(""));
      },
      nullptr};
  // Without a screen, the chip operations report their progress on standard error, unless that
  // is the terminal the keys come from (in raw mode there, lines would not begin at its left).
  if (!drawn && (!terminal || !isatty(STDERR_FILENO))) pc.progress = &std::cerr;

  RunResult result = runKt7(pc, launch.args, programOptionsOf(launch, env));
  terminal.reset();  // the terminal is itself again before anything more is printed
  console.setBackend(headless);
  reportEnd(result, heldErrors.str());
  if (result.screenBuilt && (!drawn || launch.dumpScreen)) std::cout << console.dumpText();
  return saveSimulatedChips(simulators, result.exitCode);
}

}  // namespace

int run(int argc, char** argv) {
  LaunchOptions launch = parseLaunchOptions(argc, argv);
  if (std::optional<int> answered = answerAlone(launch)) return *answered;
  int port = portNumberOf(launch.args);
  EnvLookup env = environmentOf(launch, port);
  std::unique_ptr<platform::Clock> clock;
  if (std::optional<int> refused = chooseClock(launch, env, port, clock)) return *refused;
  return runOnConsole(launch, env, *clock);
}

}  // namespace kt7

int main(int argc, char** argv) {
  return kt7::platform::runSupervised([&] { return kt7::run(argc, argv); });
}
