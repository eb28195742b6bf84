// kt7-sim: the simulated KT-7 on a pseudo-terminal, in real time.
//   kt7-sim [OPTIONS]      prints the device to open (e.g. /dev/pts/5), then serves one program
//                          after another until a signal (SIGINT, SIGTERM, SIGHUP) ends it.
// Run the program against it with KT7_COM1=/dev/pts/5 kt7.
#include <csignal>
#include <cstdio>
#include <cstring>
#include <string>

#include "app/chip_lookup.h"
#include "sim/options.h"
#include "sim/pty_server.h"

namespace {

std::atomic<bool> stopRequested{false};

void onSignal(int) {
  stopRequested.store(true);
}

}  // namespace

int main(int argc, char** argv) {
  std::string text;
  bool logCommands = false;
  for (int i = 1; i < argc; ++i) {
    if (std::strcmp(argv[i], "--log") == 0) {
      logCommands = true;
      continue;
    }
    if (std::strcmp(argv[i], "--help") == 0) {
      std::printf(
          "usage: kt7-sim [--log] [OPTIONS]\n"
          "  --log  after the device's name, print each command line the programmer\n"
          "         receives, one per line (control characters as \\xNN)\n%s"
          "Refused here, for want of modem lines, breaks and line speeds on a "
          "pseudo-terminal:\n  nocarrier, cts=low, carrierlost, hangup, clock=virtual, "
          "patternnone, patternhigh, pcber, pcdrop, txstall, ctshold, blockerr\n",
          kt7::sim::simOptionsUsage().c_str());
      return 0;
    }
    if (!text.empty()) text += ',';
    text += argv[i];
  }
  kt7::sim::SimOptions options;
  std::string error;
  if (!kt7::sim::parseSimOptions(text, options, error)) {
    std::fprintf(stderr, "kt7-sim: %s\n", error.c_str());
    return 1;
  }
  auto server = kt7::sim::PtyServer::open(options, kt7::catalogueChipLookup(), error);
  if (!server) {
    std::fprintf(stderr, "kt7-sim: %s\n", error.c_str());
    return 1;
  }
  // Without SA_RESTART the signal interrupts the server's wait, which then sees the flag.
  struct sigaction action {};
  action.sa_handler = onSignal;
  sigemptyset(&action.sa_mask);
  for (int s : {SIGINT, SIGTERM, SIGHUP}) sigaction(s, &action, nullptr);

  std::printf("%s\n", server->slavePath().c_str());
  std::fflush(stdout);
  if (logCommands) server->logCommandsTo(stdout);
  server->serve(stopRequested);
  // The chip was written after each program; once more now, for a run that served none.
  error = server->saveError();
  if (error.empty()) server->saveChip(error);
  if (!error.empty()) {
    std::fprintf(stderr, "kt7-sim: %s\n", error.c_str());
    return 1;
  }
  return 0;
}
