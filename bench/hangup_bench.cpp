// How soon kt7 ends when the line hangs up in the middle of an operation: kt7, headless, in
// a batch run against kt7-sim on a pseudo-terminal in real time; once the operation is under
// way (kt7-sim has logged its command, and 300 ms more) kt7-sim is killed, which closes the
// pseudo-terminal's master as a pulled cable does. The figure is the time from the kill to
// kt7's exit against the goal of 150 ms:
//
//   realtime.hangup.<op>   latency / 150 ms (below 1: within the goal)
//
// for a write, a data verify (firmware 39), a block read, a stream read and the block-sum verify
// of a 4 MiB chip (whose open wait looks at the line only every 100 ms when no key can come).
// Usage: kt7_hangup_bench [WORK_DIRECTORY]; KT7_BUILD names the folder of kt7 and kt7-sim.
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <thread>
#include <vector>

namespace fs = std::filesystem;
using Steady = std::chrono::steady_clock;

namespace {

constexpr double kGoalSeconds = 0.150;

pid_t spawn(const std::vector<std::string>& argv, const std::vector<std::string>& env, int out) {
  pid_t pid = fork();
  if (pid != 0) return pid;
  if (out >= 0) dup2(out, 1);
  int null = ::open("/dev/null", O_RDWR);
  dup2(null, 0);
  if (out < 0) dup2(null, 1);
  dup2(null, 2);
  for (const std::string& e : env) putenv(const_cast<char*>(e.c_str()));
  std::vector<char*> a;
  for (const std::string& s : argv) a.push_back(const_cast<char*>(s.c_str()));
  a.push_back(nullptr);
  execv(a[0], a.data());
  _exit(127);
}

// Reads kt7-sim's log until a line begins with `prefix` or `seconds` have gone by.
bool awaitLine(int fd, const std::string& prefix, double seconds, std::string& pending) {
  const auto end = Steady::now() + std::chrono::duration<double>(seconds);
  for (;;) {
    for (std::size_t nl; (nl = pending.find('\n')) != std::string::npos;) {
      const std::string line = pending.substr(0, nl);
      pending.erase(0, nl + 1);
      if (line.starts_with(prefix)) return true;
    }
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(end - Steady::now());
    if (left.count() <= 0) return false;
    pollfd p{fd, POLLIN, 0};
    if (poll(&p, 1, static_cast<int>(left.count())) <= 0) continue;
    char buffer[512];
    const ssize_t n = read(fd, buffer, sizeof buffer);
    if (n <= 0) return false;
    pending.append(buffer, static_cast<std::size_t>(n));
  }
}

std::string writeImage(const fs::path& file, std::size_t bytes) {
  std::mt19937 random(5);
  std::string data(bytes, '\0');
  for (char& c : data) c = static_cast<char>(random());
  std::ofstream(file, std::ios::binary) << data;
  return file.string();
}

struct Operation {
  const char* name;
  const char* part;
  std::size_t bytes;
  const char* sim;      // beyond the chip
  const char* command;  // the command line that starts it
  std::vector<std::string> words;
};

// Seconds from the hang-up to kt7's exit; negative when the run could not be measured.
double latency(const std::string& kt7, const std::string& sim, const fs::path& dir,
               const Operation& op) {
  const std::string image = writeImage(dir / "image.bin", op.bytes);
  int pipeFds[2];
  if (pipe(pipeFds) != 0) return -1;
  const pid_t server =
      spawn({sim, "--log", std::string("chip=") + op.part + ",in=" + image + "," + op.sim}, {},
            pipeFds[1]);
  close(pipeFds[1]);
  std::string device, pending;
  char c;
  while (read(pipeFds[0], &c, 1) == 1 && c != '\n') device += c;
  std::vector<std::string> argv = {kt7, std::string("T=") + op.part, "L=" + image};
  argv.insert(argv.end(), op.words.begin(), op.words.end());
  argv.push_back("Q");
  const pid_t program =
      spawn(argv, {"KT7_COM1=" + device, "TMP=" + dir.string(), "KT7_BEEP=off"}, -1);
  double seconds = -1;
  if (awaitLine(pipeFds[0], op.command, 120, pending)) {
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    const auto cut = Steady::now();
    kill(server, SIGKILL);
    int status = 0;
    for (;;) {
      if (waitpid(program, &status, WNOHANG) == program) {
        seconds = std::chrono::duration<double>(Steady::now() - cut).count();
        break;
      }
      if (Steady::now() - cut > std::chrono::seconds(30)) break;
      std::this_thread::sleep_for(std::chrono::microseconds(200));
    }
  }
  kill(server, SIGKILL);
  kill(program, SIGKILL);
  waitpid(server, nullptr, 0);
  waitpid(program, nullptr, 0);
  close(pipeFds[0]);
  return seconds;
}

}  // namespace

int main(int argc, char** argv) {
  const char* base = argc > 1 ? argv[1] : std::getenv("TMPDIR");
  std::string dirName = std::string(base != nullptr ? base : "/tmp") + "/kt7-hangup-XXXXXX";
  if (mkdtemp(dirName.data()) == nullptr) return 1;
  const fs::path dir = dirName;
  const char* build = std::getenv("KT7_BUILD");
  const fs::path bin = build ? fs::path(build) : fs::canonical("/proc/self/exe").parent_path();
  const std::string kt7 = (bin / "kt7").string(), sim = (bin / "kt7-sim").string();
  std::printf(
      "# realtime.hangup: kt7 headless against kt7-sim on a pseudo-terminal, kt7-sim killed "
      "300 ms into the operation; the time to kt7's exit / %.0f ms\n",
      kGoalSeconds * 1000);
  std::fflush(stdout);
  const Operation operations[] = {
      {"write", "AM29F040", 0x80000, "prog=0", "W", {"W"}},
      {"verify", "AM29F040", 0x80000, "fw=39", "V", {"V"}},
      {"blockread", "AM29F040", 0x80000, "seed=1", "R", {"R"}},
      {"streamread", "AM29F040", 0x80000, "noblock", "R", {"R"}},
      {"sumverify.4M", "MBM29F033", 0x400000, "sumns=2000", "s", {"V"}},
  };
  int status = 0;
  for (const Operation& op : operations) {
    const double s = latency(kt7, sim, dir, op);
    if (s < 0) {
      std::printf("realtime.hangup.%s - not measured\n", op.name);
      status = 1;
      continue;
    }
    std::printf("realtime.hangup.%s %.2f kt7 ended %.0f ms after the hang-up (goal %.0f ms)\n",
                op.name, s / kGoalSeconds, s * 1000, kGoalSeconds * 1000);
    std::fflush(stdout);
  }
  std::error_code ignored;
  fs::remove_all(dir, ignored);
  return status;
}
