// Real-time transfers: the built kt7 in a headless batch run against kt7-sim on a
// pseudo-terminal (write, data verify, stream read, block-mode read) and against the in-process
// simulated programmer in real time (write), at 115,200 bits per second. For each operation it
// prints
//   <where>.<operation>.<size>  the line's own time for the bytes / the operation's wall time
//   cpu.<...>                    kt7's CPU time (user + system) / the operation's wall time
// and the calibrated delay unit in real time, on each kind of line, against its 1.1 ms:
//   delay.unit.<where>           the measured length of a delay unit / 5 ticks / 250
// An operation's time is that of a run with it less that of the same run without it, measured
// side by side; every result is checked (chip image, saved read-back, exit code).
//   kt7_realtime_bench [32K|512K]     (default 32K, as bench/run runs it; KT7_BUILD names the
//                                       directory of kt7 and kt7-sim, else the one this program
//                                       is in)
#include <fcntl.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <memory>
#include <random>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "app/chip_lookup.h"
#include "core/kt7.h"
#include "link/serial_port.h"
#include "link/tick_counter.h"
#include "platform/console/console.h"
#include "platform/console/headless_input.h"
#include "platform/console/speaker.h"
#include "platform/serial/termios_line.h"
#include "platform/time/real_clock.h"
#include "sim/simulated_programmer.h"

namespace {

namespace fs = std::filesystem;
using Steady = std::chrono::steady_clock;

struct Usage {
  double wall = 0, cpu = 0;
  int exitCode = -1;
};

double seconds(const timeval& t) {
  return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_usec) / 1e6;
}

// Runs `argv` with `env` added, nothing on standard input, its output thrown away.
Usage run(const std::vector<std::string>& argv, const std::vector<std::string>& env) {
  Usage u;
  auto start = Steady::now();
  pid_t pid = fork();
  if (pid == 0) {
    int null = ::open("/dev/null", O_RDWR);
    dup2(null, 0);
    dup2(null, 1);
    dup2(null, 2);
    for (const auto& e : env) putenv(const_cast<char*>(e.c_str()));
    std::vector<char*> args;
    for (const auto& a : argv) args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    execv(args[0], args.data());
    _exit(127);
  }
  int status = 0;
  rusage ru{};
  if (pid < 0 || wait4(pid, &status, 0, &ru) != pid) return u;
  u.wall = std::chrono::duration<double>(Steady::now() - start).count();
  u.cpu = seconds(ru.ru_utime) + seconds(ru.ru_stime);
  u.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  return u;
}

// kt7-sim on a pseudo-terminal of its own, ended when this goes.
struct SimServer {
  pid_t pid = -1;
  std::string device;

  SimServer(const std::string& binary, const std::string& options) {
    int out[2];
    if (pipe(out) != 0) return;
    pid = fork();
    if (pid == 0) {
      dup2(out[1], 1);
      close(out[0]);
      execl(binary.c_str(), binary.c_str(), options.c_str(), static_cast<char*>(nullptr));
      _exit(127);
    }
    close(out[1]);
    char c;
    while (read(out[0], &c, 1) == 1 && c != '\n') device += c;
    close(out[0]);
  }
  ~SimServer() {
    if (pid <= 0) return;
    kill(pid, SIGTERM);
    waitpid(pid, nullptr, 0);
  }
};

std::string contents(const fs::path& file, std::size_t size) {
  std::ifstream in(file, std::ios::binary);
  std::string s((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  return s.substr(0, size);
}

// kt7-sim writes its chip when the session has ended: give it a moment.
bool chipHolds(const fs::path& file, const std::string& image) {
  for (int i = 0; i < 100; ++i) {
    if (contents(file, image.size()) == image) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  return false;
}

struct Figures {
  std::string size;
  double lineSeconds;

  // Prints the two figures of an operation run against its baseline run.
  bool print(const char* where, const char* operation, const Usage& base, const Usage& op,
             bool checked) const {
    if (base.exitCode != 0 || op.exitCode != 0 || !checked) {
      std::printf("%s.%s.%s failed (exit %d, %d; result %s)\n", where, operation, size.c_str(),
                  base.exitCode, op.exitCode, checked ? "right" : "wrong");
      return false;
    }
    double wall = op.wall - base.wall;
    double cpu = op.cpu - base.cpu;
    std::printf("%s.%s.%s %.3f line %.2f s, operation %.2f s\n", where, operation, size.c_str(),
                lineSeconds / wall, lineSeconds, wall);
    std::printf(
        "cpu.%s%s%s.%s %.4f cpu %.2f s of %.2f s\n", std::strcmp(where, "pty") == 0 ? "" : where,
        std::strcmp(where, "pty") == 0 ? "" : ".", operation, size.c_str(), cpu / wall, cpu, wall);
    std::fflush(stdout);
    return true;
  }
};

// Calibrates the delay on `line` in real time, as start-up does, then times 200 units.
void printDelayUnit(const char* where,
                    const std::function<std::unique_ptr<kt7::platform::SerialLine>(
                        kt7::platform::Clock&, std::string&)>& open) {
  kt7::platform::RealClock clock;
  kt7::platform::HeadlessInput input;
  kt7::platform::Console console{input};
  kt7::platform::SilentSpeaker speaker;
  std::ostringstream out, err;
  kt7::platform::Pc pc{clock, console, speaker, out, err, {}, {}};
  kt7::Kt7 kt{pc};
  std::string error;
  kt.serial.line = open(clock, error);
  if (!kt.serial.line) {
    std::printf("delay.unit.%s failed: %s\n", where, error.c_str());
    return;
  }
  kt7::openPort(kt, kt7::kDivisor9600, 0x3F8);
  kt7::calibrateDelay(kt);
  constexpr int kUnits = 200;
  auto start = Steady::now();
  kt7::delayUnits(kt, kUnits);
  double unit = std::chrono::duration<double>(Steady::now() - start).count() / kUnits;
  double nominal = 5.0 * static_cast<double>(kt7::platform::kTickNs) / 250 / 1e9;
  std::printf("delay.unit.%s %.3f unit %.4f ms, DelayCalibration %d\n", where, unit / nominal,
              unit * 1e3, kt.state.DelayCalibration);
  kt7::closePort(kt);
}

}  // namespace

int main(int argc, char** argv) {
  // bench/run passes its work directory: the quick size then. A size names the figures wanted.
  std::string size = "32K";
  if (argc > 1 && (std::strcmp(argv[1], "32K") == 0 || std::strcmp(argv[1], "512K") == 0))
    size = argv[1];
  const char* chip = nullptr;
  std::size_t bytes = 0;
  if (size == "32K") {
    chip = "D27C256";
    bytes = 0x8000;
  } else if (size == "512K") {
    chip = "D27C040";
    bytes = 0x80000;
  } else {
    std::fprintf(stderr, "usage: kt7_realtime_bench [32K|512K]\n");
    return 2;
  }
  const char* build = std::getenv("KT7_BUILD");
  fs::path bin = build ? fs::path(build) : fs::canonical("/proc/self/exe").parent_path();
  std::string kt7 = (bin / "kt7").string(), sim = (bin / "kt7-sim").string();

  std::string dirName = (fs::temp_directory_path() / "kt7-realtime-XXXXXX").string();
  if (mkdtemp(dirName.data()) == nullptr) return 1;
  fs::path dir = dirName;
  std::string image(bytes, '\0');
  std::mt19937 random(7);
  for (char& c : image) c = static_cast<char>(random());
  std::ofstream(dir / "image.bin", std::ios::binary) << image;

  char end[16];
  std::snprintf(end, sizeof end, "%zX", bytes - 1);
  const std::string range = std::string("=0,") + end + ",0";
  const std::string type = std::string("T=") + chip;
  const std::string load = "L=" + (dir / "image.bin").string();
  const std::string tmp = "TMP=" + dir.string();
  const Figures figures{size, static_cast<double>(bytes) * 10 / 115200};
  std::printf(
      "# %s against kt7-sim (fw=39, noblock; defaults for the block read) and --sim "
      "(defaults), %s, 115200 bps\n",
      chip, size.c_str());
  bool ok = true;
  {
    // Data verify needs firmware 39 (40 verifies by block sums); noblock makes the read a stream.
    SimServer server(
        sim, std::string("fw=39,noblock,chip=") + chip + ",out=" + (dir / "chip.bin").string());
    if (server.device.empty()) return 1;
    const std::vector<std::string> env = {tmp, "KT7_COM1=" + server.device};
    Usage base = run({kt7, type, load, "Q"}, env);
    Usage write = run({kt7, type, load, "W" + range, "Q"}, env);
    ok &= figures.print("pty", "write", base, write, chipHolds(dir / "chip.bin", image));
    Usage verify = run({kt7, type, load, "V" + range, "Q"}, env);
    ok &= figures.print("pty", "verify", base, verify, true);
    Usage read = run({kt7, type, "R" + range, "S=" + (dir / "read.bin").string(), "Q"}, env);
    ok &= figures.print("pty", "read", base, read, contents(dir / "read.bin", bytes) == image);
    printDelayUnit("pty", [&](kt7::platform::Clock& clock, std::string& error) {
      return kt7::platform::TermiosLine::openDevice(
          server.device, error, kt7::platform::CarrierMode::kAsReported, &clock);
    });
  }
  {
    // Block mode, as the firmware offers it by default.
    SimServer server(sim, std::string("chip=") + chip + ",in=" + (dir / "image.bin").string());
    if (server.device.empty()) return 1;
    const std::vector<std::string> env = {tmp, "KT7_COM1=" + server.device};
    Usage base = run({kt7, type, "Q"}, env);
    Usage read = run({kt7, type, "R" + range, "S=" + (dir / "blocks.bin").string(), "Q"}, env);
    ok &=
        figures.print("pty", "blockread", base, read, contents(dir / "blocks.bin", bytes) == image);
  }
  printDelayUnit("sim", [](kt7::platform::Clock& clock, std::string& error) {
    return kt7::sim::openSimulatedLine(clock, "", kt7::catalogueChipLookup(), error);
  });
  {
    const std::string options =
        std::string("--sim=chip=") + chip + ",out=" + (dir / "simchip.bin").string();
    Usage base = run({kt7, options, type, load, "Q"}, {tmp});
    Usage write = run({kt7, options, type, load, "W" + range, "Q"}, {tmp});
    ok &= figures.print("sim", "write", base, write, chipHolds(dir / "simchip.bin", image));
  }
  fs::remove_all(dir);
  return ok ? 0 : 1;
}
