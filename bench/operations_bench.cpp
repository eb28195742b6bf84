// The chip operations over the serial link, run by the program's own engines against the
// simulated programmer, in virtual time as the program tests run them:
//   link.*            line efficiency: the line's own time for the data bytes (ten bits each at
//                     the link speed) divided by the operation's virtual time; 1.0 is the limit
//   verify.sum_speedup.4M   data verify time divided by block-sum verify time
//   sim.speedup.*.4M  virtual time divided by the wall time it took
// Every transfer is checked: the chip after a write, the buffer after a read. The same operations
// in real time are realtime_bench.cpp's.
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>

#include "app/chip_lookup.h"
#include "app/startup.h"
#include "bench/bench_support.h"
#include "catalogue/device_setup.h"
#include "ops/engines.h"
#include "platform/unwind.h"
#include "sim/simulated_programmer.h"

namespace {

using kt7::bench::figure;
using kt7::bench::notBuilt;

// Programming time 0, so that the line is the only limit. The simulated programmer answers a
// command or a block request as soon as its last character has arrived: no turn-round beyond
// the line's own character time.
constexpr const char* kSimSettings = "prog=0";
constexpr const char* kBerSettings = "prog=0,ber=1e-5";

struct Device {
  const char* size;  // in the figures' names
  const char* part;
  std::int32_t bytes;
};
const Device kSmall = {"512K", "AM29F040", 0x80000};
const Device kLarge = {"4M", "MBM29F033", 0x400000};

std::uint8_t patternByte(std::int64_t a) {
  return static_cast<std::uint8_t>(a * 7 + (a >> 8) * 13 + (a >> 16));
}

// The program started in virtual time against one simulated programmer, with the device chosen.
struct Session {
  kt7::bench::Instance instance;
  kt7::Kt7& kt = instance.kt;
  std::shared_ptr<kt7::sim::SimulatedProgrammer>& programmer = instance.programmer;
  bool started = false;

  Session(const std::string& tempDir, const std::string& simOptions) : instance(tempDir) {
    instance.simulate(simOptions);
  }
  ~Session() {
    if (started) kt7::shutDown(kt);
  }

  bool start(const Device& d) {
    instance.keys.key(0x1C0D);  // closes the banner
    try {
      if (kt7::startUp(kt) != 0) return false;
      started = true;
      return kt7::selectByName(kt, d.part, 0) == 0 && kt.device.DeviceEnd == d.bytes - 1;
    } catch (const kt7::platform::InputExhausted&) {
      return false;
    }
  }

  // The buffer from 0 holds the pattern, or its complement (what a read must overwrite).
  void fillBuffer(std::int32_t bytes, bool complement) {
    std::uint8_t block[255];
    for (std::int32_t a = 0; a < bytes; a += 255) {
      int n = std::min(255, bytes - a);
      for (int i = 0; i < n; ++i)
        block[i] = static_cast<std::uint8_t>(patternByte(a + i) ^ (complement ? 0xFF : 0));
      kt7::writeBlock(kt, a, block, n);
    }
  }
  // Bytes of the buffer from 0 that differ from the pattern.
  long bufferErrors(std::int32_t bytes) const {
    long wrong = 0;
    std::uint8_t block[4096];
    for (std::int32_t a = 0; a < bytes; a += 4096) {
      int n = std::min(4096, bytes - a);
      kt7::readBufferBytes(kt, a, block, n);
      for (int i = 0; i < n; ++i) wrong += block[i] != patternByte(a + i);
    }
    return wrong;
  }
  long chipErrors(std::int32_t bytes) const {
    auto contents = programmer->chip().contents();
    long wrong = 0;
    for (std::int32_t a = 0; a < bytes; ++a) wrong += contents[a] != patternByte(a);
    return wrong;
  }
};

// One engine run: whether it succeeded, its virtual and its wall time.
struct Run {
  bool ok = false;
  double virtualSeconds = 0;
  double wallSeconds = 0;
};

Run timed(Session& s, int (*engine)(kt7::Kt7&, std::int32_t, std::int32_t, std::int32_t),
          std::int32_t bytes) {
  Run run;
  std::int64_t virtualStart = s.instance.clock.now();
  auto wallStart = std::chrono::steady_clock::now();
  try {
    run.ok = engine(s.kt, 0, bytes - 1, 0) == 0;
  } catch (const kt7::platform::InputExhausted&) {
    run.ok = false;  // a failure waited for a key that no one will press
  }
  run.wallSeconds =
      std::chrono::duration<double>(std::chrono::steady_clock::now() - wallStart).count();
  run.virtualSeconds = static_cast<double>(s.instance.clock.now() - virtualStart) / 1e9;
  return run;
}

std::string seconds(const Run& r) {
  char text[96];
  std::snprintf(text, sizeof text, "%.2f s virtual in %.3f s wall", r.virtualSeconds,
                r.wallSeconds);
  return text;
}

// Bytes of a transfer that arrived wrong: none, or words that say how many.
std::string wrongBytes(long wrong, const char* where) {
  return wrong == 0 ? "" : std::to_string(wrong) + " bytes wrong in the " + where;
}

// The line's own time for `bytes` divided by the run's. A run whose bytes arrived wrong prints
// no figure, unless the line was set to spoil some (`spoiled`), where the words say how many.
void efficiency(const std::string& name, const Session& s, const Run& r, std::int32_t bytes,
                const std::string& wrong, bool spoiled = false) {
  if (!r.ok) {
    std::fprintf(stderr, "# %s: the screen when the operation failed\n", name.c_str());
    for (int row = 1; row <= 25; ++row)
      std::fprintf(stderr, "#   %s\n", s.instance.console.rowText(row).c_str());
    notBuilt(name, "the operation failed");
    return;
  }
  if (!wrong.empty() && !spoiled) {
    notBuilt(name, wrong);
    return;
  }
  const double line = static_cast<double>(bytes) * 10 / s.kt.link.LinkSpeed;
  char text[64];
  std::snprintf(text, sizeof text, "(line %.2f s at %d bps / ", line, s.kt.link.LinkSpeed);
  std::string words = text + seconds(r);
  if (!wrong.empty())
    words += "; " + wrong + ": a bit error inside a character passes 8N1 unseen, and the " +
             "read is not checked against the block sums here";
  figure(name, line / r.virtualSeconds, words + ")");
}

struct DeviceRuns {
  Run write, verify, read, blockRead, sumVerify;
};

// A chip image of the pattern for in=FILE, so that a read meets nothing but the read.
std::string writeChipImage(const std::string& dir, const Device& d) {
  const std::string image = dir + "/chip-" + d.size + ".bin";
  std::ofstream file(image, std::ios::binary);
  for (std::int32_t a = 0; a < d.bytes; ++a) file.put(static_cast<char>(patternByte(a)));
  return image;
}

// A block-mode read of the whole device from a chip that holds the pattern, checked.
Run measureBlockRead(const std::string& dir, const Device& d, const std::string& name,
                     const char* settings, bool spoiled = false) {
  const std::string image = writeChipImage(dir, d);
  Session s(dir, std::string(settings) + ",chip=" + d.part + ",in=" + image);
  Run r;
  if (!s.start(d)) {
    notBuilt(name, "start-up failed: " + s.instance.err.str());
  } else if (s.kt.link.BlockModeOn == 0) {
    notBuilt(name, "the programmer refused block mode");
  } else {
    s.fillBuffer(d.bytes, true);
    // On a line set to spoil bytes the read is measured as it comes, without the check against
    // the block sums (--no-read-check), which would read the spoilt blocks again or fail.
    if (spoiled) s.kt.options.readCheck = false;
    r = timed(s, kt7::blockReadEngine, d.bytes);
    efficiency(name, s, r, d.bytes, wrongBytes(s.bufferErrors(d.bytes), "buffer"), spoiled);
  }
  std::filesystem::remove(image);
  return r;
}

// Write, data verify and stream read of the whole device, each checked, on a programmer without
// block mode (which a stream read needs); then the block-mode read on one with it.
DeviceRuns measureDevice(const std::string& dir, const Device& d, bool sums) {
  DeviceRuns runs;
  const std::string prefix = std::string("link.");
  {
    Session s(dir, std::string(kSimSettings) + ",noblock,chip=" + d.part);
    if (!s.start(d)) {
      for (const char* op : {"write.", "verify.", "read."})
        notBuilt(prefix + op + d.size, "start-up failed: " + s.instance.err.str());
    } else {
      s.fillBuffer(d.bytes, false);
      runs.write = timed(s, kt7::writeEngine, d.bytes);
      efficiency(prefix + "write." + d.size, s, runs.write, d.bytes,
                 wrongBytes(s.chipErrors(d.bytes), "chip"));
      runs.verify = timed(s, kt7::verifyEngine, d.bytes);
      efficiency(prefix + "verify." + d.size, s, runs.verify, d.bytes, "");
      if (sums) runs.sumVerify = timed(s, kt7::sumVerifyEngine, d.bytes);
      s.fillBuffer(d.bytes, true);
      runs.read = timed(s, kt7::readEngine, d.bytes);
      efficiency(prefix + "read." + d.size, s, runs.read, d.bytes,
                 wrongBytes(s.bufferErrors(d.bytes), "buffer"));
    }
  }
  runs.blockRead = measureBlockRead(dir, d, prefix + "blockread." + d.size, kSimSettings);
  return runs;
}

void speedup(const char* name, const Run& r) {
  if (!r.ok || r.wallSeconds <= 0) {
    notBuilt(name, "the operation failed");
    return;
  }
  figure(name, r.virtualSeconds / r.wallSeconds, "(" + seconds(r) + ")");
}

int measureAll(const std::string& dir) {
  std::printf(
      "# link: the program's engines in virtual time against the simulated programmer, "
      "options \"%s,chip=PART\" (PART AM29F040 for 512K, MBM29F033 for 4M); it answers a "
      "command or block request as soon as its last character has arrived; block length 256; "
      "data bytes count ten bits each at the link speed\n",
      kSimSettings);
  std::fflush(stdout);
  measureDevice(dir, kSmall, false);
  DeviceRuns large = measureDevice(dir, kLarge, true);
  measureBlockRead(dir, kSmall, "link.blockread_ber.512K", kBerSettings, true);
  if (large.verify.ok && large.sumVerify.ok) {
    char words[160];
    std::snprintf(words, sizeof words,
                  "(data verify %.2f s / block-sum verify %.2f s virtual; the programmer sums a "
                  "block at %lld ns a byte)",
                  large.verify.virtualSeconds, large.sumVerify.virtualSeconds,
                  static_cast<long long>(kt7::sim::SimOptions{}.sumNsPerByte));
    figure("verify.sum_speedup.4M", large.verify.virtualSeconds / large.sumVerify.virtualSeconds,
           words);
  } else {
    notBuilt("verify.sum_speedup.4M", "a verify failed");
  }
  speedup("sim.speedup.write.4M", large.write);
  speedup("sim.speedup.verify.4M", large.verify);
  speedup("sim.speedup.read.4M", large.read);
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc > 2 && std::string(argv[1]) == "peak") return kt7::bench::peakMain(argv + 2);
  const char* base = argc > 1 ? argv[1] : std::getenv("TMPDIR");
  std::string pattern = std::string(base != nullptr ? base : "/tmp") + "/kt7-operations-XXXXXX";
  if (mkdtemp(pattern.data()) == nullptr) return 1;
  int status = measureAll(pattern);
  std::error_code ignored;
  std::filesystem::remove_all(pattern, ignored);
  return status;
}
