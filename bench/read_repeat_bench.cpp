// The cost of reading a weak old chip with --read-repeat=7, in real time: the built kt7 in
// headless batch runs against kt7-sim on a pseudo-terminal at 115,200 bits per second, on a
// 512 KiB D27C040 with 40 weak bits that read true 9 times in 10, side by side with a plain read
// of the same chip. Each read's time is that of a run with it less that of the same run without
// it. It prints
//   readrepeat.cost.512K          the --read-repeat=7 read / a read without the check (what
//                                 --no-read-check does; re-reading the whole chip 7 times would
//                                 give 7)
//   readrepeat.cost_checked.512K  the --read-repeat=7 read / the checked read (the default)
// The repeated read is checked: its saved file must be the chip's true bytes. Left out (one line
// saying so) when KT7_BENCH_NO_REALTIME is set; it takes about three minutes.
//   kt7_read_repeat_bench [DIR]   (DIR for temporary files; KT7_BUILD names the directory of
//                                  kt7 and kt7-sim, else the one this program is in)
#include <signal.h>
#include <stdlib.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>
#include <string>
#include <vector>

#include "bench/bench_support.h"

namespace {

namespace fs = std::filesystem;

constexpr std::size_t kBytes = 0x80000;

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

}  // namespace

int main(int argc, char** argv) {
  if (argc > 2 && std::string(argv[1]) == "peak") return kt7::bench::peakMain(argv + 2);
  if (std::getenv("KT7_BENCH_NO_REALTIME") != nullptr) {
    std::printf("# readrepeat: left out, KT7_BENCH_NO_REALTIME is set\n");
    return 0;
  }
  const char* base = argc > 1 ? argv[1] : std::getenv("TMPDIR");
  std::string dirName = std::string(base != nullptr ? base : "/tmp") + "/kt7-readrepeat-XXXXXX";
  if (mkdtemp(dirName.data()) == nullptr) return 1;
  const fs::path dir = dirName;
  const char* build = std::getenv("KT7_BUILD");
  const fs::path bin = build ? fs::path(build) : fs::canonical("/proc/self/exe").parent_path();
  const std::string kt7 = (bin / "kt7").string(), sim = (bin / "kt7-sim").string();

  std::string image(kBytes, '\0');
  std::mt19937 random(34);
  for (char& c : image) c = static_cast<char>(random());
  std::ofstream(dir / "chip.bin", std::ios::binary) << image;

  std::printf(
      "# readrepeat: kt7 in headless batch runs against kt7-sim on a pseudo-terminal, D27C040 "
      "(512 KiB) with weakbits=40,weakp=0.9, 115200 bps\n");
  std::fflush(stdout);
  SimServer server(
      sim, "chip=D27C040,in=" + (dir / "chip.bin").string() + ",weakbits=40,weakp=0.9,seed=34");
  int status = 0;
  if (server.device.empty()) {
    kt7::bench::notBuilt("readrepeat.cost.512K", "kt7-sim did not start");
    status = 1;
  } else {
    const std::vector<std::string> env = {"TMP=" + dir.string(), "KT7_COM1=" + server.device};
    auto read = [&](const std::vector<std::string>& options, const char* file, bool withRead) {
      std::vector<std::string> words = {kt7};
      words.insert(words.end(), options.begin(), options.end());
      words.push_back("T=D27C040");
      if (withRead) {
        words.push_back("R=0,7FFFF,0");
        words.push_back("S=" + (dir / file).string() + ",0,7FFFF");
      }
      words.push_back("Q");
      return kt7::bench::runProcess(words, "/dev/null", env);
    };
    const kt7::bench::ProcessRun start = read({}, "", false);
    const kt7::bench::ProcessRun plain = read({"--no-read-check"}, "plain.bin", true);
    const kt7::bench::ProcessRun checked = read({}, "checked.bin", true);
    const kt7::bench::ProcessRun repeated = read({"--read-repeat=7"}, "repeated.bin", true);
    const bool exact = contents(dir / "repeated.bin") == image;
    if (!start.ok || !plain.ok || !repeated.ok || !exact) {
      kt7::bench::notBuilt("readrepeat.cost.512K",
                           std::string("a run failed") + (exact ? "" : " (or read wrong bytes)"));
      status = 1;
    } else {
      const double plainRead = plain.seconds - start.seconds,
                   repeatedRead = repeated.seconds - start.seconds;
      char words[200];
      std::snprintf(words, sizeof words,
                    "(--read-repeat=7 %.2f s / --no-read-check %.2f s; goal at most 1.2)",
                    repeatedRead, plainRead);
      kt7::bench::figure("readrepeat.cost.512K", repeatedRead / plainRead, words);
      if (checked.ok) {
        const double checkedRead = checked.seconds - start.seconds;
        std::snprintf(words, sizeof words, "(--read-repeat=7 %.2f s / checked read %.2f s)",
                      repeatedRead, checkedRead);
        kt7::bench::figure("readrepeat.cost_checked.512K", repeatedRead / checkedRead, words);
      } else {
        // A chip this weak may fail the plain check: its blocks differ in more than 3 tries.
        kt7::bench::notBuilt("readrepeat.cost_checked.512K", "the checked read failed");
      }
    }
  }
  std::error_code ignored;
  fs::remove_all(dir, ignored);
  return status;
}
