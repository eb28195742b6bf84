// The serial link in virtual time against the simulated programmer: a CTS-paced transfer of
// 4 MiB (64 image uploads of 64 KiB at 115,200 bits per second) and what it costs in wall time.
// Printed as virtual time divided by wall time: how many times faster than the line itself a
// test or a scripted run goes.
#include <chrono>
#include <cstdio>
#include <sstream>
#include <string>
#include <vector>

#include "app/chip_lookup.h"
#include "core/kt7.h"
#include "link/command_link.h"
#include "link/program_upload.h"
#include "link/serial_port.h"
#include "platform/console.h"
#include "platform/speaker.h"
#include "platform/virtual_clock.h"
#include "sim/simulated_programmer.h"
#include "testing/scripted_input.h"

namespace {

constexpr int kImageSize = 0x10000;
constexpr int kImages = 64;

}  // namespace

int main() {
  kt7::platform::VirtualClock clock;
  kt7::platform::ScriptedInput keys{clock};
  kt7::platform::Console console{keys};
  kt7::platform::SilentSpeaker speaker;
  std::ostringstream out, err;
  kt7::platform::Pc pc{clock, console, speaker, out, err, {}, {}};
  kt7::Kt7 kt{pc};
  std::string error;
  auto programmer =
      kt7::sim::SimulatedProgrammer::create(clock, "", kt7::catalogueChipLookup(), error);
  if (!programmer) {
    std::fprintf(stderr, "%s\n", error.c_str());
    return 1;
  }
  kt.serial.line = programmer->line();
  kt7::openPort(kt, kt7::kDivisor9600, 0x3F8);
  kt7::sendCommand(kt, "X02f");
  kt7::drainTransmitter(kt);
  kt7::setDivisor(kt, 1);

  std::vector<std::uint8_t> bytes(kImageSize);
  for (int i = 0; i < kImageSize; ++i) bytes[i] = static_cast<std::uint8_t>(i * 7 + 3);
  const kt7::UploadImage image{0, "$FFFF0000", bytes.data(), kImageSize};

  std::int64_t virtualStart = clock.now();
  auto wallStart = std::chrono::steady_clock::now();
  for (int i = 0; i < kImages; ++i) {
    if (kt7::uploadImage(kt, image) != 0) {
      std::fprintf(stderr, "upload %d failed\n", i);
      return 1;
    }
  }
  double wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - wallStart).count();
  double virtualSeconds = static_cast<double>(clock.now() - virtualStart) / 1e9;
  // The line's own time for the bytes alone: ten bits each at 115,200 bits per second.
  double lineSeconds = static_cast<double>(kImageSize) * kImages * 10 / 115200;

  // One figure a line, as bench/run prints them all.
  std::printf(
      "sim.speedup.upload.4M %.1f (a CTS-paced 4 MiB upload at 115200 bps: %.1f s virtual, "
      "%.2f x the line's own time, in %.2f s wall)\n",
      virtualSeconds / wall, virtualSeconds, virtualSeconds / lineSeconds, wall);
  return 0;
}
