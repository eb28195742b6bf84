// The chip operations over the serial link, run by the program's own engines against the
// simulated programmer. Until the engines are part of the build, every figure is "n/a".
#include <cstdio>
#include <string>

#include "bench/bench_support.h"

#if __has_include("ops/engines.h")
#define KT7_BENCH_HAS_ENGINES 1
#endif

namespace {

// Every figure of this program, in the order they are printed.
const char* const kFigures[] = {
    "link.write.512K",         "link.verify.512K",      "link.read.512K", "link.blockread.512K",
    "link.write.4M",           "link.verify.4M",        "link.read.4M",   "link.blockread.4M",
    "link.blockread_ber.512K", "verify.sum_speedup.4M", "cpu.write.512K", "sim.speedup.write.4M",
    "sim.speedup.verify.4M",   "sim.speedup.read.4M",
};

}  // namespace

int main(int argc, char** argv) {
  if (argc > 2 && std::string(argv[1]) == "peak") return kt7::bench::peakMain(argv + 2);
  for (const char* name : kFigures) kt7::bench::notBuilt(name, "not built yet");
  return 0;
}
