// A station's cycle per chip in real time, the job's loop against the way without a job: the
// built kt7 against kt7-sim on a pseudo-terminal, a 32 KiB HN27C256HG, the ID check, the image
// guard, serial numbers, a log line and a report per chip, and P on each chip. The fixture puts
// each chip in the socket (SIGUSR1, then kt7-sim's "insert N") the same way for both:
//   script: one kt7 run per chip, as the README's script does it (start-up and shutdown each time)
//   job:    one kt7 --job run; a line on its standard input is the operator's Enter
// and prints
//   station.cycle.vs_script   the job's cycle per chip (from one chip's verdict to the next's,
//                             start-up left out, as a line runs all day) / the script's time
//                             per chip (one whole run)
//   station.run.vs_script     the job's whole run, its one start-up included / the script's
// Every chip must pass in both, or the figures are not given.
//   kt7_station_bench [DIR]   (DIR for temporary files; KT7_BUILD names the directory of kt7 and
//                              kt7-sim, else the one this program is in)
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
#include <string>
#include <vector>

#include "bench/bench_support.h"
#include "production/data_digest.h"

extern char** environ;

namespace {

namespace fs = std::filesystem;
using Steady = std::chrono::steady_clock;

constexpr int kChips = 5;

// A child process with pipes to its standard input and from its standard output.
struct Child {
  pid_t pid = -1;
  int in = -1, out = -1;
  std::string pending;

  Child(const std::vector<std::string>& argv, const std::vector<std::string>& env,
        const std::string& dir) {
    int toChild[2], fromChild[2];
    if (pipe(toChild) != 0 || pipe(fromChild) != 0) return;
    pid = fork();
    if (pid == 0) {
      dup2(toChild[0], 0);
      dup2(fromChild[1], 1);
      int null = ::open("/dev/null", O_WRONLY);
      dup2(null, 2);
      close(toChild[1]);
      close(fromChild[0]);
      if (chdir(dir.c_str()) != 0) _exit(127);
      for (const auto& e : env) putenv(const_cast<char*>(e.c_str()));
      std::vector<char*> args;
      for (const auto& a : argv) args.push_back(const_cast<char*>(a.c_str()));
      args.push_back(nullptr);
      execv(args[0], args.data());
      _exit(127);
    }
    close(toChild[0]);
    close(fromChild[1]);
    in = toChild[1];
    out = fromChild[0];
  }
  ~Child() {
    if (in >= 0) close(in);
    if (out >= 0) close(out);
    if (pid > 0) {
      kill(pid, SIGKILL);
      waitpid(pid, nullptr, 0);
    }
  }
  Child(const Child&) = delete;
  Child& operator=(const Child&) = delete;

  // The next line of its output that begins with `prefix`; false at its end or after a minute.
  bool awaitLine(const std::string& prefix, std::string* line = nullptr) {
    const auto end = Steady::now() + std::chrono::seconds(60);
    for (;;) {
      for (std::size_t nl; (nl = pending.find('\n')) != std::string::npos;) {
        std::string l = pending.substr(0, nl);
        pending.erase(0, nl + 1);
        if (l.starts_with(prefix)) {
          if (line) *line = l;
          return true;
        }
      }
      const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(end - Steady::now());
      if (left.count() <= 0) return false;
      pollfd p{out, POLLIN, 0};
      if (poll(&p, 1, static_cast<int>(left.count())) <= 0) continue;
      char buffer[512];
      ssize_t n = read(out, buffer, sizeof buffer);
      if (n <= 0) return false;
      pending.append(buffer, static_cast<std::size_t>(n));
    }
  }
  int wait() {
    int status = 0;
    if (in >= 0) close(in);
    in = -1;
    if (waitpid(pid, &status, 0) != pid) return -1;
    pid = -1;
    return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  }
};

std::string binaryDir(const char* self) {
  if (const char* build = std::getenv("KT7_BUILD")) return build;
  return fs::absolute(fs::path(self)).parent_path().string();
}

// The next chip in kt7-sim's socket, once it says so.
bool insert(Child& sim, int chip) {
  kill(sim.pid, SIGUSR1);
  return sim.awaitLine("insert " + std::to_string(chip));
}

}  // namespace

int main(int argc, char** argv) {
  const std::string bin = binaryDir(argv[0]);
  const std::string dir =
      (argc > 1 ? std::string(argv[1]) : fs::temp_directory_path().string()) + "/station-bench";
  fs::create_directories(dir + "/reports");
  std::string image(0x8000, '\0');
  for (std::size_t i = 0; i < image.size(); ++i) image[i] = static_cast<char>(i * 29 + i / 7);
  std::ofstream(dir + "/fw.bin", std::ios::binary) << image;
  const std::string sha =
      kt7::digestOf(reinterpret_cast<const std::uint8_t*>(image.data()), image.size()).sha256;
  std::ofstream(dir + "/line.job") << "name = \"bench\"\npart = \"HN27C256HG\"\n"
                                   << "image = \"fw.bin\"\nimage_sha256 = \"" << sha << "\"\n"
                                   << "flow = \"P\"\ncheck_id = true\n"
                                   << "serial = \"7FF0,1,4,le\"\nserial_file = \"job.serial\"\n"
                                   << "log = \"job.csv\"\nreport = \"reports/job-{chip}.json\"\n";
  std::printf(
      "# station: %d chips of 32 KiB each way against kt7-sim, P with the ID check, "
      "serial numbers, a log line and a report per chip\n",
      kChips);

  // The way without a job: one run per chip.
  double script = 0;
  {
    Child sim({bin + "/kt7-sim", "--log", "chip=HN27C256HG,inserts=blank"}, {}, dir);
    std::string device;
    if (!sim.awaitLine("/dev/", &device)) return 1;
    const std::string port = "KT7_COM1=" + device;
    const auto start = Steady::now();
    for (int chip = 1; chip <= kChips; ++chip) {
      if (!insert(sim, chip)) return 1;
      Child kt7({bin + "/kt7", "--check-id", "--expect-sha256=" + sha, "--serial=7FF0,1,4,le",
                 "--serial-file=script.serial", "--log=script.csv",
                 "--report=reports/script-" + std::to_string(chip) + ".json", "T=HN27C256HG",
                 "L=fw.bin", "P", "Q"},
                {port}, dir);
      if (kt7.wait() != 0) {
        kt7::bench::notBuilt("station.cycle.vs_script", "a chip of the script failed");
        return 1;
      }
    }
    script = std::chrono::duration<double>(Steady::now() - start).count() / kChips;
  }

  // The job: one run for all chips.
  double job = 0, jobRun = 0;
  {
    Child sim({bin + "/kt7-sim", "--log", "chip=HN27C256HG,inserts=blank"}, {}, dir);
    std::string device;
    if (!sim.awaitLine("/dev/", &device)) return 1;
    const auto start = Steady::now();
    Child kt7({bin + "/kt7", "--job=line.job", "--count=" + std::to_string(kChips)},
              {"KT7_COM1=" + device}, dir);
    Steady::time_point firstVerdict;
    for (int chip = 1; chip <= kChips; ++chip) {
      if (!insert(sim, chip)) return 1;
      if (::write(kt7.in, "\n", 1) != 1) return 1;
      std::string line;
      if (!kt7.awaitLine("chip " + std::to_string(chip) + ": ", &line) ||
          line.find("PASS") == std::string::npos) {
        kt7::bench::notBuilt("station.cycle.vs_script", "a chip of the job failed");
        return 1;
      }
      if (chip == 1) firstVerdict = Steady::now();
    }
    job = std::chrono::duration<double>(Steady::now() - firstVerdict).count() / (kChips - 1);
    if (kt7.wait() != 0) return 1;
    jobRun = std::chrono::duration<double>(Steady::now() - start).count() / kChips;
  }
  char words[160];
  std::snprintf(words, sizeof words, "(job %.3f s / script %.3f s per chip)", job, script);
  kt7::bench::figure("station.cycle.vs_script", job / script, words);
  std::snprintf(words, sizeof words, "(job %.3f s / script %.3f s per chip, %d chips)", jobRun,
                script, kChips);
  kt7::bench::figure("station.run.vs_script", jobRun / script, words);
  fs::remove_all(dir);
  return 0;
}
