// How much faster than the line a 4 MiB write, data verify and stream read run in virtual time:
// virtual time divided by wall time, each measured on its own in one run against the simulated
// programmer at 115,200 bits per second.
#include <stdlib.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <sstream>
#include <string>

#include "app/chip_lookup.h"
#include "core/kt7.h"
#include "app/startup.h"
#include "buffer/buffer_store.h"
#include "catalogue/device_setup.h"
#include "ops/engines.h"
#include "platform/console.h"
#include "platform/scripted_input.h"
#include "platform/speaker.h"
#include "platform/virtual_clock.h"
#include "sim/simulated_programmer.h"

namespace {

constexpr std::int32_t kEnd = 0x3FFFFF;

struct Bench {
  kt7::platform::VirtualClock clock;
  kt7::platform::ScriptedInput keys{clock};
  kt7::platform::Console console{keys};
  kt7::platform::SilentSpeaker speaker;
  std::ostringstream out, err;
  std::map<std::string, std::string> env;
  kt7::platform::Pc pc{clock,
                       console,
                       speaker,
                       out,
                       err,
                       [this](const std::string& name) -> std::optional<std::string> {
                         auto it = env.find(name);
                         if (it == env.end()) return std::nullopt;
                         return it->second;
                       },
                       [this](const std::string& device, std::string& error) {
                         return kt7::sim::openSimulatedLine(clock, device.substr(4),
                                                            kt7::catalogueChipLookup(), error);
                       }};
};

// Virtual seconds per wall second of one engine run.
double speedup(Bench& b, const std::function<int()> engine) {
  std::int64_t virtualStart = b.clock.now();
  auto wallStart = std::chrono::steady_clock::now();
  if (engine() != 0) std::fprintf(stderr, "engine failed\n");
  double wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - wallStart).count();
  double virtualSeconds = static_cast<double>(b.clock.now() - virtualStart) / 1e9;
  return virtualSeconds / wall;
}

}  // namespace

int main() {
  std::string dir = (std::filesystem::temp_directory_path() / "kt7-bench-XXXXXX").string();
  if (mkdtemp(dir.data()) == nullptr) return 1;
  Bench b;
  b.env["TMP"] = dir;
  b.env["KT7_COM1"] = "sim:noblock,prog=0,chip=MBM29F033";
  b.keys.key(0x1C0D);  // closes the banner
  auto kt = std::make_unique<kt7::Kt7>(b.pc);
  if (kt7::startUp(*kt) != 0) return 1;
  kt7::selectByName(*kt, "MBM29F033", 0);
  std::uint8_t block[255];
  for (std::int32_t a = 0; a <= kEnd; a += 255) {
    int n = std::min(255, kEnd + 1 - a);
    for (int i = 0; i < n; ++i) block[i] = static_cast<std::uint8_t>((a + i) * 7);
    kt7::writeBlock(*kt, a, block, n);
  }
  double write = speedup(b, [&] { return kt7::writeEngine(*kt, 0, kEnd, 0); });
  double verify = speedup(b, [&] { return kt7::verifyEngine(*kt, 0, kEnd, 0); });
  double read = speedup(b, [&] { return kt7::readEngine(*kt, 0, kEnd, 0); });
  std::printf("sim.speedup.write.4M %.1f\n", write);
  std::printf("sim.speedup.verify.4M %.1f\n", verify);
  std::printf("sim.speedup.read.4M %.1f\n", read);
  kt7::shutDown(*kt);
  kt.reset();
  std::filesystem::remove_all(dir);
  return 0;
}
