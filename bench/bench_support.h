#pragma once
// What the benchmark programs share: wall-clock timing, the best of a few rounds, other programs
// run as processes with their time and peak memory, a program instance without a terminal whose
// temporary files go to a chosen directory, and the output of one figure per line.
#include <fcntl.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "app/chip_lookup.h"
#include "app/commands.h"
#include "buffer/buffer_store.h"
#include "buffer/spill_setup.h"
#include "core/kt7.h"
#include "platform/console/console.h"
#include "platform/console/speaker.h"
#include "platform/time/virtual_clock.h"
#include "sim/simulated_programmer.h"
#include "testing/scripted_input.h"

extern char** environ;

namespace kt7::bench {

inline double seconds(const std::function<void()>& work) {
  auto start = std::chrono::steady_clock::now();
  work();
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// The best of `rounds` runs: the one least disturbed by whatever else the machine does.
inline double best(int rounds, const std::function<double()>& run) {
  double fastest = 1e30;
  for (int i = 0; i < rounds; ++i) fastest = std::min(fastest, run());
  return fastest;
}

// One run of another program: its wall time and its peak resident memory.
struct ProcessRun {
  bool ok = false;  // started and exited with status 0
  double seconds = 0;
  double cpuSeconds = 0;  // user and system time
  long maxRssKiB = 0;
};

// The measuring end of runProcess, for a benchmark's main() to call first thing when its first
// argument is "peak": runs argv[0..] with its standard output thrown away, waits for it, and
// prints "STATUS SECONDS CPU-SECONDS KIB". A child's peak memory counts whatever its parent held
// when it was forked, so the program is started from this small fresh process rather than from a
// benchmark that holds a 16 MiB image.
inline int peakMain(char** argv) {
  auto start = std::chrono::steady_clock::now();
  pid_t pid = fork();
  if (pid < 0) return 1;
  if (pid == 0) {
    int input = open("/dev/null", O_RDONLY), output = open("/dev/null", O_WRONLY);
    if (input >= 0) dup2(input, 0);
    if (output >= 0) dup2(output, 1);
    execvp(argv[0], argv);
    _exit(127);
  }
  int status = 0;
  struct rusage usage {};
  while (wait4(pid, &status, 0, &usage) < 0) {
    if (errno != EINTR) return 1;
  }
  double elapsed = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  auto time = [](const timeval& t) { return static_cast<double>(t.tv_sec) + t.tv_usec / 1e6; };
  std::printf("%d %.6f %.6f %ld\n", WIFEXITED(status) ? WEXITSTATUS(status) : 128, elapsed,
              time(usage.ru_utime) + time(usage.ru_stime), usage.ru_maxrss);
  return 0;
}

// Runs `argv` (argv[0] looked up on PATH) through peakMain in a fresh copy of this program, with
// its error output to `errorFile` and `environment` ("NAME=VALUE") added to ours, and waits for
// it.
inline ProcessRun runProcess(const std::vector<std::string>& argv,
                             const std::string& errorFile = "/dev/null",
                             const std::vector<std::string>& environment = {}) {
  static const std::string self = std::filesystem::read_symlink("/proc/self/exe").string();
  std::vector<std::string> words = {self, "peak"};
  words.insert(words.end(), argv.begin(), argv.end());
  std::vector<char*> args;
  for (const auto& a : words) args.push_back(const_cast<char*>(a.c_str()));
  args.push_back(nullptr);
  int result[2];
  if (pipe2(result, O_CLOEXEC) != 0) return {};
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, result[1], 1);
  posix_spawn_file_actions_addopen(&actions, 2, errorFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC,
                                   0600);
  // Ours with the added ones in place of any of the same name.
  auto named = [&](const char* v) {
    for (const auto& e : environment) {
      std::size_t n = e.find('=');
      if (std::strncmp(e.c_str(), v, n + 1) == 0) return true;
    }
    return false;
  };
  std::vector<char*> variables;
  for (char** v = environ; *v != nullptr; ++v)
    if (!named(*v)) variables.push_back(*v);
  for (const auto& v : environment) variables.push_back(const_cast<char*>(v.c_str()));
  variables.push_back(nullptr);
  pid_t pid = 0;
  int spawned = posix_spawn(&pid, self.c_str(), &actions, nullptr, args.data(), variables.data());
  posix_spawn_file_actions_destroy(&actions);
  close(result[1]);
  ProcessRun run;
  std::string text;
  char piece[128];
  for (ssize_t n; spawned == 0 && (n = read(result[0], piece, sizeof piece)) != 0;) {
    if (n > 0)
      text.append(piece, static_cast<std::size_t>(n));
    else if (errno != EINTR)
      break;
  }
  close(result[0]);
  if (spawned != 0) return run;
  int status = 0;
  while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
  }
  int exitStatus = -1;
  if (std::sscanf(text.c_str(), "%d %lf %lf %ld", &exitStatus, &run.seconds, &run.cpuSeconds,
                  &run.maxRssKiB) == 4)
    run.ok = exitStatus == 0;
  return run;
}

// A program instance without a terminal: keys from a script (empty unless a benchmark adds to
// it), the screen in memory, a virtual clock, the environment in `env` (TMP: `tempDir`), and the
// serial line that `openLine` gives, if any.
struct Instance {
  explicit Instance(const std::string& tempDir) {
    env["TMP"] = tempDir;
    kt.hooks.commands = programCommands();
  }
  Instance(const Instance&) = delete;
  Instance& operator=(const Instance&) = delete;

  // The buffer's memory and spill file, the buffer cleared, as at start-up: false when either
  // could not be had.
  bool startBuffer() {
    if (!allocateBufferMemory(kt) || !createSpillFile(kt)) return false;
    clearBuffer(kt);
    return true;
  }
  ~Instance() { removeSpillFile(kt); }

  // COM1 is the simulated programmer with `options`, made when the program opens the port.
  void simulate(const std::string& options) {
    env["KT7_COM1"] = "sim";
    openLine = [this, options](const std::string&,
                               std::string& error) -> std::unique_ptr<platform::SerialLine> {
      programmer = sim::SimulatedProgrammer::create(clock, options, catalogueChipLookup(), error);
      return programmer ? programmer->line() : nullptr;
    };
  }

  std::map<std::string, std::string> env;
  std::function<std::unique_ptr<platform::SerialLine>(const std::string& device,
                                                      std::string& error)>
      openLine;
  platform::VirtualClock clock;
  platform::ScriptedInput keys{clock};
  platform::Console console{keys};
  platform::SilentSpeaker speaker;
  std::ostringstream out, err;
  platform::Pc pc{clock,
                  console,
                  speaker,
                  out,
                  err,
                  [this](const std::string& name) -> std::optional<std::string> {
                    auto it = env.find(name);
                    if (it == env.end()) return std::nullopt;
                    return it->second;
                  },
                  [this](const std::string& device,
                         std::string& error) -> std::unique_ptr<platform::SerialLine> {
                    if (!openLine) return nullptr;
                    return openLine(device, error);
                  }};
  Kt7 kt{pc};
  std::shared_ptr<sim::SimulatedProgrammer> programmer;  // once the port is open
};

// One figure: its name, its value and the words that explain it.
inline void figure(const std::string& name, double value, const std::string& words) {
  std::printf("%s %.3f %s\n", name.c_str(), value, words.c_str());
  std::fflush(stdout);
}
inline void notBuilt(const std::string& name, const std::string& why) {
  std::printf("%s n/a (%s)\n", name.c_str(), why.c_str());
  std::fflush(stdout);
}

}  // namespace kt7::bench
