// kt7: the control program of the KT-7 device programmer.
#include <unistd.h>

#include <cstdlib>
#include <iostream>
#include <memory>
#include <sstream>
#include <vector>

#include "app/chip_lookup.h"
#include "app/launch_options.h"
#include "app/port_table.h"
#include "app/run.h"
#include "app/serial_state.h"
#include "catalogue/device_list.h"
#include "platform/console.h"
#include "platform/headless_input.h"
#include "platform/pc.h"
#include "platform/real_clock.h"
#include "platform/signals.h"
#include "platform/speaker.h"
#include "platform/terminal_session.h"
#include "platform/terminal_supervisor.h"
#include "platform/termios_line.h"
#include "platform/virtual_clock.h"
#include "sim/options.h"
#include "sim/simulated_programmer.h"

namespace {

using kt7::LaunchOptions;

// The command line itself is wrong, as the shell's own tools report it; nothing was opened.
constexpr int kUsageError = 2;

bool isSimDevice(const std::string& device) {
  return device == "sim" || device.starts_with("sim:");
}

std::string simOptionsOf(const std::string& device) {
  return device.size() > 4 ? device.substr(4) : "";
}

}  // namespace

int run(int argc, char** argv) {
  LaunchOptions launch = kt7::parseLaunchOptions(argc, argv);
  if (!launch.error.empty()) {
    std::cerr << "kt7: " << launch.error << "\nTry 'kt7 --help'.\n";
    return kUsageError;
  }
  if (launch.help) {
    // The simulator's own list (shared with kt7-sim --help) brings its heading.
    std::cout << kt7::usageText() << '\n' << kt7::sim::simOptionsUsage();
    return 0;
  }
  if (launch.version) {
    std::cout << "kt7 " KT7_VERSION "\n";
    return 0;
  }
  if (launch.listDevices) {
    kt7::printDeviceList(std::cout);
    return 0;
  }
  // A search that finds nothing says so, and ends as a failed look-up does.
  if (launch.listPattern) {
    if (kt7::printDevicesNamed(std::cout, *launch.listPattern) > 0) return 0;
    std::cerr << "kt7: no part name matches " << *launch.listPattern << '\n';
    return 1;
  }
  if (launch.findId) {
    if (kt7::printDevicesWithId(std::cout, *launch.findId) > 0) return 0;
    std::cerr << "kt7: no device has the ID " << *launch.findId << '\n';
    return 1;
  }

  // --sim puts the simulated programmer behind the chosen port, as KT7_COMn=sim:OPTIONS would.
  int port = kt7::portNumberOf(launch.args);
  auto env = [&](const std::string& name) -> std::optional<std::string> {
    if (launch.sim && name == kt7::portVariable(port))
      return launch.sim->empty() ? "sim" : "sim:" + *launch.sim;
    const char* value = std::getenv(name.c_str());
    if (!value) return std::nullopt;
    return std::string(value);
  };

  // The simulator's options choose the clock, so they are checked before anything starts.
  bool virtualClock = false;
  if (port >= 1 && port <= 4) {
    std::string device = env(kt7::portVariable(port)).value_or("");
    if (isSimDevice(device)) {
      kt7::sim::SimOptions options;
      std::string error;
      if (!kt7::sim::parseSimOptions(simOptionsOf(device), options, error)) {
        // Typed as --sim=, it is the command line that is wrong; from KT7_COMn, the port.
        std::cerr << "kt7: " << error << '\n' << (launch.sim ? "Try 'kt7 --help'.\n" : "");
        return launch.sim ? kUsageError : 1;
      }
      virtualClock = options.virtualClock;
    }
  }
  std::unique_ptr<kt7::platform::Clock> clock;
  if (virtualClock)
    clock = std::make_unique<kt7::platform::VirtualClock>();
  else
    clock = std::make_unique<kt7::platform::RealClock>();

  kt7::platform::TerminationSignals signals;
  kt7::platform::watchTermination(*clock);
  kt7::platform::HeadlessInput headless;
  kt7::platform::Console console(headless);
  kt7::platform::SilentSpeaker silent;
  // Keys come from standard input when it is a terminal; drawing happens when standard output
  // is one.
  std::unique_ptr<kt7::platform::TerminalSession> terminal =
      kt7::platform::openTerminal(*clock, console, env);
  if (terminal) console.setBackend(terminal->backend());
  kt7::platform::Speaker& speaker = terminal ? terminal->speaker() : silent;
  // While the terminal is ours nothing but the renderer may write to it: text for the error
  // output (start-up's messages included) is kept and written once the terminal is restored.
  std::ostringstream heldErrors;
  std::ostream& errors = terminal ? static_cast<std::ostream&>(heldErrors) : std::cerr;
  bool drawn = terminal && terminal->drawsScreen();
  kt7::sim::ChipLookup chips = kt7::catalogueChipLookup();
  // Kept beyond the run, so that a chip that cannot be written to out=FILE is reported.
  std::vector<std::shared_ptr<kt7::sim::SimulatedProgrammer>> simulators;

  kt7::platform::Pc pc{
      *clock,
      console,
      speaker,
      std::cout,
      errors,
      env,
      [&](const std::string& device,
          std::string& error) -> std::unique_ptr<kt7::platform::SerialLine> {
        if (isSimDevice(device)) {
          auto sim =
              kt7::sim::SimulatedProgrammer::create(*clock, simOptionsOf(device), chips, error);
          if (!sim) return nullptr;
          simulators.push_back(sim);
          return sim->line();
        }
        return kt7::platform::TermiosLine::openDevice(
            device, error, kt7::platform::carrierModeOf(env("KT7_CARRIER")), clock.get());
      },
      nullptr};
  // Without a screen, the chip operations report their progress on standard error, unless that
  // is the terminal the keys come from (in raw mode there, lines would not begin at its left).
  if (!drawn && (!terminal || !isatty(STDERR_FILENO))) pc.progress = &std::cerr;

  kt7::ProgramOptions options{.lenientRecords = launch.lenientRecords,
                              .readCheck = launch.readCheck,
                              .production = launch.production};
  if (options.production.serial && options.production.serialFile.empty())
    options.production.serialFile = kt7::defaultSerialFile(env);
  kt7::RunResult result = kt7::runKt7(pc, launch.args, options);
  terminal.reset();  // the terminal is itself again before anything more is printed
  console.setBackend(headless);
  std::cerr << heldErrors.str();
  if (result.exitCode == 3 && !result.failure.empty())
    std::cerr << "kt7: " << result.failure << '\n';
  if (!result.batchEnding.empty()) std::cerr << "kt7: " << result.batchEnding << '\n';
  if (result.exitCode == 3)
    std::cerr << "kt7: the program waited for a key, but standard input is not a terminal "
                 "(keys cannot come from a pipe or a file); the run ends with exit code 3\n";
  if (result.screenBuilt && (!drawn || launch.dumpScreen)) std::cout << console.dumpText();
  int exitCode = result.exitCode;
  for (const auto& sim : simulators) {
    std::string error;
    if (sim->saveChip(error)) continue;
    std::cerr << "kt7: " << error << '\n';
    if (exitCode == 0) exitCode = 1;
  }
  return exitCode;
}

int main(int argc, char** argv) {
  return kt7::platform::runSupervised([&] { return run(argc, argv); });
}
