// The buffer commands against cp in the same directory, measured in the same run, best of a few
// rounds: a fill and a swap of the whole 16 MiB buffer, each divided by cp of a 16 MiB file, and
// the move of 000000-7FFFFF to 800000, which by design goes out to a temporary file and back,
// divided by cp of an 8 MiB file. The buffer has grown to 16 MiB before anything is measured.
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "bench/bench_support.h"
#include "buffer/buffer_commands.h"

namespace {

constexpr std::int32_t kBufferEnd = 0xFFFFFF;
constexpr std::int32_t kHalf = 0x800000;
constexpr int kRounds = 5;

double bestInProcess(const std::function<void()>& work) {
  return kt7::bench::best(kRounds, [&] { return kt7::bench::seconds(work); });
}

// cp of a file of `size` bytes into a name that does not exist yet, as a process; 0 when cp
// fails.
double bestCopy(const std::string& dir, std::size_t size) {
  const std::string from = dir + "/copy-source.bin", to = dir + "/copy-target.bin";
  std::vector<char> bytes(size, '\x5A');
  std::ofstream(from, std::ios::binary).write(bytes.data(), static_cast<std::streamsize>(size));
  double fastest = kt7::bench::best(kRounds, [&] {
    std::filesystem::remove(to);
    kt7::bench::ProcessRun run = kt7::bench::runProcess({"cp", from, to});
    return run.ok ? run.seconds : 1e30;
  });
  std::filesystem::remove(to);
  std::filesystem::remove(from);
  return fastest < 1e30 ? fastest : 0;
}

void printFigure(const char* name, const char* what, double ours, double copy, const char* size) {
  if (copy <= 0) {
    kt7::bench::notBuilt(name, "cp failed");
    return;
  }
  char words[160];
  std::snprintf(words, sizeof words, "(%s %.2f ms / cp %.2f ms of %s in the same directory)", what,
                ours * 1e3, copy * 1e3, size);
  kt7::bench::figure(name, ours / copy, words);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc > 2 && std::string(argv[1]) == "peak") return kt7::bench::peakMain(argv + 2);

  const char* base = argc > 1 ? argv[1] : std::getenv("TMPDIR");
  std::string pattern = std::string(base != nullptr ? base : "/tmp") + "/kt7-buffer-XXXXXX";
  if (mkdtemp(pattern.data()) == nullptr) return 1;
  int status = 1;
  {
    kt7::bench::Instance instance(pattern);
    kt7::Kt7& kt = instance.kt;
    if (instance.startBuffer() && kt7::fillRange(kt, 0, kBufferEnd, 0x00) == 0) {
      status = 0;
      double fill = bestInProcess([&] { kt7::fillRange(kt, 0, kBufferEnd, 0x5A); });
      double swap = bestInProcess([&] { kt7::swapPairs(kt, 0, kBufferEnd); });
      double move = bestInProcess([&] {
        if (kt7::moveRange(kt, 0, kHalf - 1, kHalf) != 0) status = 1;
      });
      double copy16 = bestCopy(pattern, 0x1000000);
      double copy8 = bestCopy(pattern, kHalf);
      printFigure("buffer.fill.16M", "fill", fill, copy16, "16 MiB");
      printFigure("buffer.swap.16M", "swap", swap, copy16, "16 MiB");
      printFigure("buffer.move.8M", "move 000000-7FFFFF to 800000", move, copy8, "8 MiB");
      if (copy16 <= 0 || copy8 <= 0) status = 1;
    }
  }
  std::error_code ignored;
  std::filesystem::remove_all(pattern, ignored);
  return status;
}
