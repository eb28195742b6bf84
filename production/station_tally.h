#pragma once
// What a station run has done so far: each chip tried with its verdict, and the counters the
// station screen, the summary line and the run's report show.
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace kt7 {

struct ChipOutcome {
  int number = 0;  // 1 for the run's first chip
  bool passed = false;
  std::string reason;   // empty when passed: "wrong ID", "not blank", "write failed", ...
  std::string failure;  // the failure line the screen showed
  std::optional<std::uint64_t> serial;
  std::string serialState;  // "used", "freed", "spent", ... as the serial step left it
  std::string writtenSha256;
  std::string report;  // the chip's report file, empty without one
  std::int64_t startedUtcMs = 0, endedUtcMs = 0;
};

struct StationTally {
  std::vector<ChipOutcome> chips;
  int passed = 0;
  std::map<std::string, int> failedBy;
  std::optional<std::uint64_t> lastSerial;
  std::int64_t startedNs = 0;  // the program's clock when the first chip could be inserted

  int tried() const { return static_cast<int>(chips.size()); }
  int failed() const { return tried() - passed; }
  void add(const ChipOutcome& chip);
};

// "97.5 %", or "-" before the first chip.
std::string yieldText(const StationTally& tally);
// Chips tried per hour at `nowNs`, "-" before the first chip.
std::string chipsPerHourText(const StationTally& tally, std::int64_t nowNs);
// "h:mm:ss" since the run could take its first chip.
std::string elapsedText(const StationTally& tally, std::int64_t nowNs);

}  // namespace kt7
