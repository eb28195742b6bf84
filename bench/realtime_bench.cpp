// Every chip operation in real time, as an operator runs it: the built kt7 in headless batch runs
// against kt7-sim on a pseudo-terminal at 115,200 bits per second, on a 512 KiB AM29F040 with a
// programming time of 0 (so that the line is the only limit), and each operation's time as that
// of a run with it less that of the same run without it: what the operator waits for, the
// success beep of three ticks (0.16 s) included. The short ones run ten times in their run, so
// that they stand well above the difference between two start-ups. For each it prints
//   realtime.<op>.512K       the line's own time for the data bytes (ten bits each) / the
//                            operation's wall time; for the blank check and the erase, which
//                            move no data, the simulated chip's own time / the operation's
//   realtime.sum_speedup.512K  data verify (firmware 39) / block-sum verify (firmware 40, the
//                            programmer's default 250 ns a byte for its sums), both real
// The block read is the read alone (--no-read-check); realtime.readcheck.512K is its check
// against the programmer's block sums, timed alone (its engine in this program, after a read
// without it, as for the erase): the chip's own time for the sums / the check's.
//   realtime.sumverify.4M    the line's time for 4 MiB (an MBM29F033) / its block-sum verify
//   cpu.realtime.<op>.512K   kt7's CPU time (user + system) / the operation's wall time
//   model.<op>.512K          the same batch run in virtual time (the program inside this one
//                            against the simulated programmer with the same options) / its real
//                            time: how well virtual time predicts real time
// and, with --sim (the simulated programmer inside kt7, in real time), realtime.sim.<op>.512K and
// cpu.realtime.sim.<op>.512K for a write and a block read; the same two with --trace=FILE,
// realtime.traced.<op>.512K and cpu.realtime.traced.<op>.512K; and the calibrated delay unit in
// real time on each kind of line, against its 1.1 ms:
//   delay.unit.<where>       the measured length of a delay unit / (5 ticks / 250)
// The erase has no batch word: its engine runs inside this program, started up on kt7-sim's
// pseudo-terminal in real time as kt7 would be, and its time and CPU are the engine's own. Every
// result is checked (chip image, saved read-back, exit code). Real-time figures mean little on a
// busy machine: the load average at the start is printed with them.
//   kt7_realtime_bench [DIR]   (DIR for temporary files, default $TMPDIR or /tmp; KT7_BUILD
//                               names the directory of kt7 and kt7-sim, else the one this
//                               program is in)
#include <fcntl.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <chrono>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <map>
#include <memory>
#include <optional>
#include <random>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "app/chip_lookup.h"
#include "app/commands.h"
#include "app/run.h"
#include "app/startup.h"
#include "bench/bench_support.h"
#include "catalogue/device_setup.h"
#include "core/kt7.h"
#include "link/serial_port.h"
#include "link/tick_counter.h"
#include "ops/blank_erase_protect_engines.h"
#include "ops/engines.h"
#include "ops/read_check.h"
#include "platform/console/console.h"
#include "platform/console/headless_input.h"
#include "platform/console/speaker.h"
#include "platform/serial/termios_line.h"
#include "platform/time/real_clock.h"
#include "platform/unwind.h"
#include "sim/options.h"
#include "sim/simulated_programmer.h"
#include "testing/scripted_input.h"

namespace {

namespace fs = std::filesystem;
using Steady = std::chrono::steady_clock;

constexpr const char* kPart = "AM29F040";
constexpr std::size_t kBytes = 0x80000;
constexpr const char* kLargePart = "MBM29F033";
constexpr std::size_t kLargeBytes = 0x400000;
constexpr const char* kRange = "=0,7FFFF,0";
// Runs of the short operations (block-sum verify, blank check) in one batch run.
constexpr int kRepeats = 10;

double lineSeconds(std::size_t bytes) {
  return static_cast<double>(bytes) * 10 / 115200;
}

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
  if (pid < 0) return u;
  while (wait4(pid, &status, 0, &ru) != pid) {
    if (errno != EINTR) return u;
  }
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
  SimServer(const SimServer&) = delete;
  SimServer& operator=(const SimServer&) = delete;
};

std::string contents(const fs::path& file) {
  std::ifstream in(file, std::ios::binary);
  return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// kt7-sim writes its chip when the session has ended: give it a moment.
bool chipHolds(const fs::path& file, const std::string& image) {
  for (int i = 0; i < 100; ++i) {
    if (contents(file).substr(0, image.size()) == image) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  return false;
}

// One operation's time: a real run with it less the same run without it, per run of it.
struct Measured {
  bool ok = false;
  std::string why;  // when not ok
  double wall = 0, cpu = 0;
};

Measured difference(const Usage& base, const Usage& op, int repeats, bool checked) {
  Measured m;
  if (base.exitCode != 0 || op.exitCode != 0 || !checked) {
    m.why = "exit " + std::to_string(base.exitCode) + ", " + std::to_string(op.exitCode) +
            "; result " + (checked ? "right" : "wrong");
    return m;
  }
  m.ok = true;
  m.wall = (op.wall - base.wall) / repeats;
  m.cpu = (op.cpu - base.cpu) / repeats;
  return m;
}

// The same batch run in virtual time, inside this program, against the simulated programmer
// with `options`: its virtual time and the chip's own work, or nothing when it did not end with
// exit 0.
struct VirtualRun {
  double seconds = 0;
  double chipSeconds = 0;
};

std::optional<VirtualRun> runVirtual(const std::string& dir, const std::string& options,
                                     const std::vector<std::string>& words, bool readCheck = true) {
  kt7::bench::Instance instance(dir);
  instance.simulate(options);
  const auto& programmer = instance.programmer;
  kt7::ProgramOptions programOptions;
  programOptions.readCheck = readCheck;
  kt7::RunResult result = kt7::runKt7(instance.pc, words, programOptions);
  if (result.exitCode != 0 || !programmer) return std::nullopt;
  return VirtualRun{static_cast<double>(instance.clock.now()) / 1e9,
                    static_cast<double>(programmer->firmware().chipWorkNs()) / 1e9};
}

// An operation's virtual time (and chip time) per run of it, as `difference` takes the real one.
std::optional<VirtualRun> virtualOperation(const std::string& dir, const std::string& options,
                                           const std::vector<std::string>& base,
                                           const std::vector<std::string>& op, int repeats,
                                           bool readCheck = true) {
  auto b = runVirtual(dir, options, base, readCheck);
  auto o = runVirtual(dir, options, op, readCheck);
  if (!b || !o) return std::nullopt;
  return VirtualRun{(o->seconds - b->seconds) / repeats,
                    (o->chipSeconds - b->chipSeconds) / repeats};
}

void figure(const std::string& name, double value, const char* format, ...)
    __attribute__((format(printf, 3, 4)));
void figure(const std::string& name, double value, const char* format, ...) {
  char words[400];
  va_list args;
  va_start(args, format);
  std::vsnprintf(words, sizeof words, format, args);
  va_end(args);
  kt7::bench::figure(name, value, std::string("(") + words + ")");
}

// The figures of one operation: its efficiency against `reference` seconds (the line's or the
// chip's own time), its CPU share, and the model when a virtual run of it is given.
void printOperation(const std::string& where, const std::string& op, const Measured& m,
                    double reference, const char* referenceWords,
                    const std::optional<VirtualRun>& model = std::nullopt, bool withModel = false) {
  const std::string suffix = op + ".512K";
  if (!m.ok) {
    kt7::bench::notBuilt(where + suffix, "failed: " + m.why);
    return;
  }
  figure(where + suffix, reference / m.wall, "%s %.3f s / operation %.3f s", referenceWords,
         reference, m.wall);
  figure("cpu." + where + suffix, m.cpu / m.wall, "kt7 %.3f s of CPU / %.3f s", m.cpu, m.wall);
  if (!withModel) return;
  if (!model) {
    kt7::bench::notBuilt("model." + suffix, "the virtual-time run failed");
    return;
  }
  figure("model." + suffix, model->seconds / m.wall, "virtual %.3f s / real %.3f s", model->seconds,
         m.wall);
}

// The block-sum verify's figures beside the data verify's.
void printSumSpeedup(const std::string& name, const Measured& data, const Measured& sums) {
  if (!data.ok || !sums.ok) {
    kt7::bench::notBuilt(name, "a verify failed");
    return;
  }
  figure(name, data.wall / sums.wall, "data verify %.2f s / block-sum verify %.3f s", data.wall,
         sums.wall);
}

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
    kt7::bench::notBuilt(std::string("delay.unit.") + where, error);
    return;
  }
  kt7::openPort(kt, kt7::kDivisor9600, 0x3F8);
  kt7::calibrateDelay(kt);
  constexpr int kUnits = 200;
  auto start = Steady::now();
  kt7::delayUnits(kt, kUnits);
  double unit = std::chrono::duration<double>(Steady::now() - start).count() / kUnits;
  double nominal = 5.0 * static_cast<double>(kt7::platform::kTickNs) / 250 / 1e9;
  figure(std::string("delay.unit.") + where, unit / nominal, "unit %.4f ms, DelayCalibration %d",
         unit * 1e3, kt.link.DelayCalibration);
  kt7::closePort(kt);
}

double threadCpuSeconds() {
  timespec t{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
  return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) / 1e9;
}

// Engines in real time in this program, on `device` (kt7-sim): started up and set up as kt7
// would be, then `work` run on the instance, which times what it measures with `time`.
using Timed = std::function<Measured(const std::function<int()>&)>;
Measured inRealTime(const std::string& device, const std::string& dir,
                    const std::function<Measured(kt7::Kt7&, const Timed&)>& work) {
  kt7::platform::RealClock clock;
  kt7::platform::ScriptedInput keys{clock};
  kt7::platform::Console console{keys};
  kt7::platform::SilentSpeaker speaker;
  std::ostringstream out, err;
  const std::map<std::string, std::string> env = {{"TMP", dir}, {"KT7_COM1", device}};
  kt7::platform::Pc pc{
      clock,
      console,
      speaker,
      out,
      err,
      [&](const std::string& name) -> std::optional<std::string> {
        auto it = env.find(name);
        if (it == env.end()) return std::nullopt;
        return it->second;
      },
      [&](const std::string& path, std::string& error) {
        return std::unique_ptr<kt7::platform::SerialLine>(kt7::platform::TermiosLine::openDevice(
            path, error, kt7::platform::CarrierMode::kAsReported, &clock));
      }};
  kt7::Kt7 kt{pc};
  kt.hooks.commands = kt7::programCommands();
  Measured m;
  keys.key(0x1C0D);  // closes the banner
  bool started = false;
  const Timed time = [](const std::function<int()>& engine) {
    Measured t;
    const double cpu = threadCpuSeconds();
    const auto start = Steady::now();
    const int result = engine();
    t.wall = std::chrono::duration<double>(Steady::now() - start).count();
    t.cpu = threadCpuSeconds() - cpu;
    t.ok = result == 0;
    if (!t.ok) t.why = "the operation failed";
    return t;
  };
  try {
    if (kt7::startUp(kt) != 0) {
      m.why = "start-up failed: " + err.str();
      return m;
    }
    started = true;
    if (kt7::selectByName(kt, kPart, 0) != 0)
      m.why = "the device set-up failed";
    else
      m = work(kt, time);
  } catch (const kt7::platform::InputExhausted&) {
    m.ok = false;
    m.why = "a failure waited for a key";
  }
  if (started) kt7::shutDown(kt);
  return m;
}

// The whole device erased.
Measured eraseInRealTime(const std::string& device, const std::string& dir) {
  return inRealTime(device, dir, [](kt7::Kt7& kt, const Timed& time) {
    return time([&] { return kt7::eraseEngine(kt, 0, static_cast<std::int32_t>(kBytes - 1)); });
  });
}

// The whole device read without its check, then the check alone: the programmer's sums of the
// blocks against those of the bytes read.
Measured readCheckInRealTime(const std::string& device, const std::string& dir) {
  return inRealTime(device, dir, [](kt7::Kt7& kt, const Timed& time) {
    const auto end = static_cast<std::int32_t>(kBytes - 1);
    kt.options.readCheck = false;
    Measured m;
    if (kt7::blockReadEngine(kt, 0, end, 0) != 0) {
      m.why = "the read failed";
      return m;
    }
    kt.options.readCheck = true;
    // On a clean line no block is read again.
    const kt7::ReadAgain noReadAgain = [](kt7::Kt7&, std::int32_t, std::int32_t,
                                          const kt7::LaneWalk&,
                                          std::uint16_t&) { return kt7::ReadTransfer::kFailed; };
    m = time([&] { return kt7::checkRead(kt, 0, end, 0, noReadAgain); });
    if (m.ok && kt.readCheck.outcome != kt7::ReadCheckOutcome::kMatched) {
      m.ok = false;
      m.why = "the check did not match";
    }
    return m;
  });
}

// The simulated chip's own time for the same erase, in virtual time; 0 when it failed.
double virtualEraseChipSeconds(const std::string& dir, const std::string& options) {
  kt7::bench::Instance instance(dir);
  instance.simulate(options);
  const auto& programmer = instance.programmer;
  instance.keys.key(0x1C0D);  // closes the banner
  double seconds = 0;
  try {
    if (kt7::startUp(instance.kt) != 0) return 0;
    if (kt7::selectByName(instance.kt, kPart, 0) == 0 && programmer) {
      const std::int64_t before = programmer->firmware().chipWorkNs();
      if (kt7::eraseEngine(instance.kt, 0, static_cast<std::int32_t>(kBytes - 1)) == 0)
        seconds = static_cast<double>(programmer->firmware().chipWorkNs() - before) / 1e9;
    }
    kt7::shutDown(instance.kt);
  } catch (const kt7::platform::InputExhausted&) {
    seconds = 0;
  }
  return seconds;
}

std::string loadAverage() {
  std::ifstream in("/proc/loadavg");
  std::string one, five;
  in >> one >> five;
  return one + " " + five;
}

// Writes `bytes` of random data (seeded) to `file`; returns them.
std::string writeImage(const fs::path& file, std::size_t bytes, unsigned seed) {
  std::string image(bytes, '\0');
  std::mt19937 random(seed);
  for (char& c : image) c = static_cast<char>(random());
  std::ofstream(file, std::ios::binary) << image;
  return image;
}

std::vector<std::string> repeated(std::vector<std::string> words, const std::string& word,
                                  int times) {
  for (int i = 0; i < times; ++i) words.push_back(word);
  words.push_back("Q");
  return words;
}

}  // namespace

int main(int argc, char** argv) {
  const char* base = argc > 1 ? argv[1] : std::getenv("TMPDIR");
  std::string dirName = std::string(base != nullptr ? base : "/tmp") + "/kt7-realtime-XXXXXX";
  if (mkdtemp(dirName.data()) == nullptr) return 1;
  const fs::path dir = dirName;
  const char* build = std::getenv("KT7_BUILD");
  const fs::path bin = build ? fs::path(build) : fs::canonical("/proc/self/exe").parent_path();
  const std::string kt7 = (bin / "kt7").string(), sim = (bin / "kt7-sim").string();

  const std::string image = writeImage(dir / "image.bin", kBytes, 7);
  const std::string type = std::string("T=") + kPart;
  const std::string load = "L=" + (dir / "image.bin").string();
  const std::string tmp = "TMP=" + dir.string();
  const double line = lineSeconds(kBytes);
  const char* lineWords = "line";
  std::printf(
      "# realtime: kt7 in headless batch runs against kt7-sim on a pseudo-terminal, %s (512 "
      "KiB), prog=0, 115200 bps; load average %s at the start\n",
      kPart, loadAverage().c_str());
  std::fflush(stdout);
  bool ok = true;
  const std::string chip = std::string("chip=") + kPart;
  const std::string prog = "prog=0,";

  // Firmware 39 verifies the data; without block mode the read is a stream.
  Measured dataVerify;
  {
    const std::string options = prog + "fw=39,noblock," + chip;
    SimServer server(sim, options + ",out=" + (dir / "chip.bin").string());
    if (server.device.empty()) return 1;
    const std::vector<std::string> env = {tmp, "KT7_COM1=" + server.device};
    const std::string in = ",in=" + (dir / "image.bin").string();
    Usage baseRun = run({kt7, type, load, "Q"}, env);
    Usage write = run({kt7, type, load, "W" + std::string(kRange), "Q"}, env);
    Measured m = difference(baseRun, write, 1, chipHolds(dir / "chip.bin", image));
    printOperation("realtime.", "write", m, line, lineWords,
                   virtualOperation(dir, options, {type, load, "Q"},
                                    {type, load, "W" + std::string(kRange), "Q"}, 1),
                   true);
    ok &= m.ok;
    Usage verify = run({kt7, type, load, "V" + std::string(kRange), "Q"}, env);
    dataVerify = difference(baseRun, verify, 1, true);
    printOperation("realtime.", "verify", dataVerify, line, lineWords,
                   virtualOperation(dir, options + in, {type, load, "Q"},
                                    {type, load, "V" + std::string(kRange), "Q"}, 1),
                   true);
    ok &= dataVerify.ok;
    const std::string saved = "S=" + (dir / "stream.bin").string() + ",0,7FFFF";
    Usage readBase = run({kt7, type, "Q"}, env);
    Usage read = run({kt7, type, "R" + std::string(kRange), saved, "Q"}, env);
    m = difference(readBase, read, 1, contents(dir / "stream.bin") == image);
    printOperation(
        "realtime.", "streamread", m, line, lineWords,
        virtualOperation(dir, options + in, {type, "Q"}, {type, "R" + std::string(kRange), "Q"}, 1),
        true);
    ok &= m.ok;
    printDelayUnit("pty", [&](kt7::platform::Clock& clock, std::string& error) {
      return kt7::platform::TermiosLine::openDevice(
          server.device, error, kt7::platform::CarrierMode::kAsReported, &clock);
    });
  }
  {
    // The programmer's defaults: firmware 40 (block sums, block mode).
    const std::string options = prog + chip + ",in=" + (dir / "image.bin").string();
    SimServer server(sim, options);
    if (server.device.empty()) return 1;
    const std::vector<std::string> env = {tmp, "KT7_COM1=" + server.device};
    // The read alone, then the same read checked against the programmer's block sums.
    const std::string saved = "S=" + (dir / "blocks.bin").string() + ",0,7FFFF";
    const std::string noCheck = "--no-read-check";
    Usage readBase = run({kt7, noCheck, type, "Q"}, env);
    Usage read = run({kt7, noCheck, type, "R" + std::string(kRange), saved, "Q"}, env);
    Measured m = difference(readBase, read, 1, contents(dir / "blocks.bin") == image);
    printOperation("realtime.", "blockread", m, line, lineWords,
                   virtualOperation(dir, options, {type, "Q"},
                                    {type, "R" + std::string(kRange), "Q"}, 1, false),
                   true);
    ok &= m.ok;
    auto unchecked = runVirtual(dir, options, {type, "R" + std::string(kRange), "Q"}, false);
    auto withCheck = runVirtual(dir, options, {type, "R" + std::string(kRange), "Q"}, true);
    const double checkChip =
        unchecked && withCheck ? withCheck->chipSeconds - unchecked->chipSeconds : 0;
    Measured check = readCheckInRealTime(server.device, dir.string());
    printOperation("realtime.", "readcheck", check, checkChip, "the chip's own time for its sums");
    ok &= check.ok && checkChip > 0;
    Usage verifyBase = run({kt7, type, load, "Q"}, env);
    Usage verify =
        run(repeated({kt7, type, load, "V" + std::string(kRange)}, "V", kRepeats - 1), env);
    Measured sums = difference(verifyBase, verify, kRepeats, true);
    auto model = virtualOperation(
        dir, options, {type, load, "Q"},
        repeated({type, load, "V" + std::string(kRange)}, "V", kRepeats - 1), kRepeats);
    printOperation("realtime.", "sumverify", sums, line, lineWords, model, true);
    printSumSpeedup("realtime.sum_speedup.512K", dataVerify, sums);
    ok &= sums.ok;
  }
  {
    // The same write and block read with the line traced (--trace=FILE), base runs traced too:
    // what the trace costs in CPU.
    const std::string options = prog + chip + ",out=" + (dir / "traced.bin").string();
    SimServer server(sim, options);
    if (server.device.empty()) return 1;
    const std::vector<std::string> env = {tmp, "KT7_COM1=" + server.device};
    const std::string trace = "--trace=" + (dir / "trace.txt").string();
    Usage writeBase = run({kt7, trace, type, load, "Q"}, env);
    Usage write = run({kt7, trace, type, load, "W" + std::string(kRange), "Q"}, env);
    Measured m = difference(writeBase, write, 1, chipHolds(dir / "traced.bin", image));
    printOperation("realtime.traced.", "write", m, line, lineWords);
    ok &= m.ok;
    const std::string saved = "S=" + (dir / "tracedread.bin").string() + ",0,7FFFF";
    Usage readBase = run({kt7, trace, "--no-read-check", type, "Q"}, env);
    Usage read =
        run({kt7, trace, "--no-read-check", type, "R" + std::string(kRange), saved, "Q"}, env);
    m = difference(readBase, read, 1, contents(dir / "tracedread.bin") == image);
    printOperation("realtime.traced.", "blockread", m, line, lineWords);
    ok &= m.ok;
    fs::remove(dir / "trace.txt");
  }
  {
    // A blank chip, checked ten times in one run.
    const std::string options = chip;
    SimServer server(sim, options);
    if (server.device.empty()) return 1;
    const std::vector<std::string> env = {tmp, "KT7_COM1=" + server.device};
    Usage blankBase = run({kt7, type, "Q"}, env);
    Usage blank = run(repeated({kt7, type, "B" + std::string(kRange)}, "B", kRepeats - 1), env);
    Measured m = difference(blankBase, blank, kRepeats, true);
    auto chipTime =
        virtualOperation(dir, options, {type, "Q"},
                         repeated({type, "B" + std::string(kRange)}, "B", kRepeats - 1), kRepeats);
    printOperation("realtime.", "blankcheck", m, chipTime ? chipTime->chipSeconds : 0,
                   "the chip's own time");
    ok &= m.ok && chipTime;
  }
  {
    // The erase of a chip that holds the image; the engine inside this program.
    const std::string options = chip + ",in=" + (dir / "image.bin").string();
    SimServer server(sim, options + ",out=" + (dir / "erased.bin").string());
    if (server.device.empty()) return 1;
    Measured m = eraseInRealTime(server.device, dir.string());
    if (m.ok && !chipHolds(dir / "erased.bin", std::string(kBytes, '\xFF'))) {
      m.ok = false;
      m.why = "the chip is not erased";
    }
    // The chip's own time, from the same erase in virtual time.
    const double chipSeconds = virtualEraseChipSeconds(dir.string(), options);
    printOperation("realtime.", "erase", m, chipSeconds, "the chip's own time");
    ok &= m.ok && chipSeconds > 0;
  }
  {
    // 4 MiB, verified by block sums.
    const std::string large = writeImage(dir / "large.bin", kLargeBytes, 11);
    const std::string options =
        std::string("chip=") + kLargePart + ",in=" + (dir / "large.bin").string();
    SimServer server(sim, options);
    if (server.device.empty()) return 1;
    const std::vector<std::string> env = {tmp, "KT7_COM1=" + server.device};
    const std::string largeType = std::string("T=") + kLargePart;
    const std::string largeLoad = "L=" + (dir / "large.bin").string();
    Usage verifyBase = run({kt7, largeType, largeLoad, "Q"}, env);
    Usage verify = run({kt7, largeType, largeLoad, "V=0,3FFFFF,0", "Q"}, env);
    Measured m = difference(verifyBase, verify, 1, true);
    if (m.ok)
      figure("realtime.sumverify.4M", lineSeconds(kLargeBytes) / m.wall,
             "line %.2f s / operation %.3f s; kt7 %.3f s of CPU", lineSeconds(kLargeBytes), m.wall,
             m.cpu);
    else
      kt7::bench::notBuilt("realtime.sumverify.4M", "failed: " + m.why);
    ok &= m.ok;
    fs::remove(dir / "large.bin");
  }
  printDelayUnit("sim", [](kt7::platform::Clock& clock, std::string& error) {
    return kt7::sim::openSimulatedLine(clock, "", kt7::catalogueChipLookup(), error);
  });
  {
    // The simulated programmer inside kt7, in real time.
    const std::string options = "--sim=" + prog + chip + ",in=" + (dir / "image.bin").string() +
                                ",out=" + (dir / "simchip.bin").string();
    Usage writeBase = run({kt7, options, type, load, "Q"}, {tmp});
    Usage write = run({kt7, options, type, load, "W" + std::string(kRange), "Q"}, {tmp});
    Measured m = difference(writeBase, write, 1, chipHolds(dir / "simchip.bin", image));
    printOperation("realtime.sim.", "write", m, line, lineWords);
    ok &= m.ok;
    const std::string saved = "S=" + (dir / "simblocks.bin").string() + ",0,7FFFF";
    Usage readBase = run({kt7, options, "--no-read-check", type, "Q"}, {tmp});
    Usage read =
        run({kt7, options, "--no-read-check", type, "R" + std::string(kRange), saved, "Q"}, {tmp});
    m = difference(readBase, read, 1, contents(dir / "simblocks.bin") == image);
    printOperation("realtime.sim.", "blockread", m, line, lineWords);
    ok &= m.ok;
  }
  std::error_code ignored;
  fs::remove_all(dir, ignored);
  return ok ? 0 : 1;
}
