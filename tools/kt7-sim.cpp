// kt7-sim: the simulated KT-7 on a pseudo-terminal, in real time.
//   kt7-sim [OPTIONS]      prints the device to open (e.g. /dev/pts/5), then serves one program
//                          after another until a signal (SIGINT, SIGTERM, SIGHUP) ends it.
// Run the program against it with KT7_COM1=/dev/pts/5 kt7.
#include <atomic>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "app/chip_lookup.h"
#include "catalogue/user_devices.h"
#include "sim/options.h"
#include "sim/pty_server.h"

namespace {

std::atomic<bool> g_stopRequested{false};
std::atomic<int> g_insertsRequested{0};

void onSignal(int) {
  g_stopRequested.store(true);
}

// A fixture's "the next chip is in the socket", for the station's chips (inserts=).
void onInsert(int) {
  g_insertsRequested.fetch_add(1);
}

// The command line is wrong: said on standard error with the way to the help; exit code 2.
int usageError(const std::string& what) {
  std::fprintf(stderr, "kt7-sim: %s\nTry 'kt7-sim --help'.\n", what.c_str());
  return 2;
}

// The refused options as a list wrapped before column 80.
std::string refusedList() {
  std::string text, line = " ";
  std::vector<std::string> names = kt7::sim::ptyRefusedOptions();
  for (std::size_t i = 0; i < names.size(); ++i) {
    std::string item = " " + names[i] + (i + 1 < names.size() ? "," : "");
    if (line.size() + item.size() > 79) {
      text += line + "\n";
      line = " ";
    }
    line += item;
  }
  return text + line + "\n";
}

void printUsage() {
  std::printf(
      "Usage: kt7-sim [OPTIONS]\n"
      "       kt7-sim --help | --version\n\n"
      "Serves the simulated KT-7 on a pseudo-terminal in real time and prints its\n"
      "device; run kt7 with KT7_COM1 set to it. SIGINT, SIGTERM or SIGHUP ends it;\n"
      "SIGUSR1 puts the next chip of a station run in the socket (inserts=).\n"
      "The options below come as separate words or as one comma-separated list.\n"
      "A pseudo-terminal carries no break: with KT7_SIM_BREAK=SOCKET in the\n"
      "environment of both, kt7-sim takes kt7's breaks through that socket.\n\n"
      "  --devices=FILE        the device records of kt7 --devices=FILE, so that\n"
      "                        chip=NAME may name one of them\n"
      "  --log                 after the device's name, print each command line the\n"
      "                        programmer receives, one per line (control characters\n"
      "                        as \\xNN)\n"
      "  -V, --version         print the version and exit\n"
      "  -h, --help            print this text and exit\n\n"
      "%s"
      "Refused here, for want of modem lines, breaks and line speeds on a\n"
      "pseudo-terminal:\n%s\n"
      "Exit codes: 0 after a signal (or --help, --version), 1 when the simulator\n"
      "cannot start or its chip cannot be saved, 2 after a usage error (an unknown\n"
      "option or simulator option).\n",
      kt7::sim::simOptionsUsage().c_str(), refusedList().c_str());
}

}  // namespace

int main(int argc, char** argv) {
  std::string text;
  bool logCommands = false;
  bool help = false, version = false;
  std::string devicesFile;
  for (int i = 1; i < argc; ++i) {
    const std::string word = argv[i];
    if (word == "--log") {
      logCommands = true;
      continue;
    }
    if (word.starts_with("--devices=")) {
      devicesFile = word.substr(10);
      if (devicesFile.empty()) return usageError("--devices needs a value after \"=\"");
      continue;
    }
    if (word == "--help" || word == "-h")
      help = true;
    else if (word == "--version" || word == "-V")
      version = true;
    else if (word.starts_with("-"))
      return usageError("unknown option " + word);
    if (help || version) {
      // The information options answer alone, as kt7's do.
      if (argc > 2)
        return usageError(word + " takes no other words, and \"" + argv[i == 1 ? 2 : 1] +
                          "\" came with it");
      if (help)
        printUsage();
      else
        std::printf("kt7-sim " KT7_VERSION "\n");
      return 0;
    }
    if (!text.empty()) text += ',';
    text += word;
  }
  kt7::sim::SimOptions options;
  std::string error;
  if (!kt7::sim::parseSimOptions(text, options, error)) return usageError(error);
  std::shared_ptr<kt7::UserDeviceTable> user;
  if (!devicesFile.empty()) {
    user = std::make_shared<kt7::UserDeviceTable>();
    if (!kt7::readUserDevices(devicesFile, *user, error)) {
      for (std::size_t from = 0; from < error.size();) {
        std::size_t end = error.find('\n', from);
        if (end == std::string::npos) end = error.size();
        std::fprintf(stderr, "kt7-sim: %s\n", error.substr(from, end - from).c_str());
        from = end + 1;
      }
      return usageError("the device file " + devicesFile + " is refused");
    }
  }
  auto server = kt7::sim::PtyServer::open(options, kt7::catalogueChipLookup(user), error);
  if (!server) {
    std::fprintf(stderr, "kt7-sim: %s\n", error.c_str());
    return 1;
  }
  // Without SA_RESTART the signal interrupts the server's wait, which then sees the flag.
  struct sigaction action {};
  action.sa_handler = onSignal;
  sigemptyset(&action.sa_mask);
  for (int s : {SIGINT, SIGTERM, SIGHUP}) sigaction(s, &action, nullptr);
  action.sa_handler = onInsert;
  sigaction(SIGUSR1, &action, nullptr);

  // KT7_SIM_BREAK names the socket through which kt7 sends the breaks that a pseudo-terminal
  // does not carry; kt7 finds it by the same variable.
  if (const char* breakSocket = std::getenv("KT7_SIM_BREAK"); breakSocket && *breakSocket) {
    if (!server->carryBreaksAt(breakSocket, error)) {
      std::fprintf(stderr, "kt7-sim: %s\n", error.c_str());
      return 1;
    }
  }
  std::printf("%s\n", server->slavePath().c_str());
  std::fflush(stdout);
  if (logCommands) server->logCommandsTo(stdout);
  server->serve(g_stopRequested, &g_insertsRequested);
  // The chip was written after each program; once more now, for a run that served none.
  error = server->saveError();
  if (error.empty()) server->saveChip(error);
  if (!error.empty()) {
    std::fprintf(stderr, "kt7-sim: %s\n", error.c_str());
    return 1;
  }
  return 0;
}
