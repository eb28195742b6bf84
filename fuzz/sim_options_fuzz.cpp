// Any text as the simulated programmer's options string. A refusal must name the option as it
// was written; an accepted string must leave every value inside its documented range, and a
// programmer built from it (without its files) must power up or refuse with a reason, then
// answer a greeting, a version query and an ID read in virtual time without failing.
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <string_view>

#include "app/chip_lookup.h"
#include "platform/time/virtual_clock.h"
#include "sim/options.h"
#include "sim/simulated_programmer.h"

namespace {

using kt7::sim::SimOptions;

void check(bool ok, const char* what) {
  if (ok) return;
  std::fprintf(stderr, "simulator options: %s\n", what);
  std::abort();
}

bool isRate(double r) {
  return std::isfinite(r) && r >= 0 && r <= 1;
}

void checkRanges(const SimOptions& o) {
  check(o.firmwareVersion >= 0 && o.firmwareVersion <= 255, "fw out of range");
  check(o.ackFrom >= 1, "ackfrom below 1");
  check(isRate(o.bitErrorRate) && isRate(o.dropRate), "a rate outside 0 to 1");
  check(!o.patternCut || (*o.patternCut >= 0 && *o.patternCut <= 256), "patterncut");
  check(o.patternErrors >= 0, "patternerr below 0");
  check(!o.uploadFail || *o.uploadFail >= 1, "uploadfail below 1");
  check(!o.carrierLostAt || *o.carrierLostAt >= 1, "carrierlost below 1");
  check(!o.hangUpAt || *o.hangUpAt >= 1, "hangup below 1");
  check(!o.readPauseAt || (*o.readPauseAt >= 1 && o.readPauseNs > 0), "readpause");
  check(o.gapNs >= 0 && o.gapNs <= 1'000'000'000, "gaps out of range");
  check(!o.strayEvent || *o.strayEvent >= 1, "straye below 1");
  check(!o.idDigits || o.idDigits->size() == 6, "id not six digits");
  check(!o.silentFrom || !o.silentFrom->empty(), "an empty silentfrom");
  for (const auto& prefix : o.refusedPrefixes) check(!prefix.empty(), "an empty refuse prefix");
  for (const auto& g : o.greetingFaults) check(g.greeting >= 1, "an enq fault before the first");
  check(o.blankNsPerByte >= 0 && o.eraseStepMs >= 0 && o.protectStepMs >= 0, "a negative time");
  check(o.protectFail == 0 || o.protectFail == 'F' || o.protectFail == 'N', "protectfail");
  check(isRate(o.weakTrue) && o.weakRate >= 0 && o.weakRate < 0.01, "a weak cell's rate");
  check(o.weakCount >= 0 && o.weakCount <= 1'000'000, "weakbits out of range");
  for (const auto& w : o.weakBits)
    check(w.bit >= 0 && w.bit <= 7 && w.address <= 0xFFFFFF &&
              (!w.trueChance || isRate(*w.trueChance)),
          "a weak bit out of range");
}

// The PC's side of a few exchanges; the answers are not judged, only that they come and go.
void talk(kt7::platform::VirtualClock& clock, kt7::platform::SerialLine& line) {
  line.open(12);
  for (std::string_view command : {"\x05\r", "@v\r", "S\r"}) {
    for (char c : command) {
      for (int polls = 0; !line.transmitHoldingEmpty(); ++polls) {
        if (polls > 1'000'000) return;  // clear-to-send held low
        clock.poll(true);
      }
      line.transmit(static_cast<std::uint8_t>(c));
    }
    std::uint8_t bytes[256];
    std::int64_t end = clock.now() + 30'000'000;
    while (clock.now() < end) {
      line.receive(bytes, sizeof bytes);
      clock.poll(true);
    }
  }
  line.close();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::string_view text(reinterpret_cast<const char*>(data), size);
  SimOptions options;
  std::string error;
  if (!kt7::sim::parseSimOptions(text, options, error)) {
    // "unknown simulator option "ITEM"" or "bad value in simulator option "ITEM"".
    std::size_t open = error.find("simulator option \"");
    check(open != std::string::npos && error.back() == '"', "a refusal without the option");
    std::size_t from = open + 18;
    std::string item = error.substr(from, error.size() - 1 - from);
    check(!item.empty() && text.find(item) != std::string_view::npos,
          "a refusal naming text that was not given");
    return 0;
  }
  check(error.empty(), "an accepted string with an error");
  checkRanges(options);

  // The files of in= and out= are left out: the fuzzer must not read or write the machine's.
  options.inFile.clear();
  options.outFile.clear();
  kt7::platform::VirtualClock clock;
  auto sim =
      kt7::sim::SimulatedProgrammer::create(clock, options, kt7::catalogueChipLookup(), error);
  if (!sim) {
    check(!error.empty(), "a programmer refused without a reason");
    return 0;
  }
  std::unique_ptr<kt7::platform::SerialLine> line = sim->line();
  talk(clock, *line);
  return 0;
}
