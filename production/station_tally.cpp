/*
 * Counts chip outcomes and words the totals. Each added chip raises either `passed` or one entry
 * of failedBy, so those sums match tried().
 */
#include "production/station_tally.h"

#include <cstdio>

namespace kt7 {

void StationTally::add(const ChipOutcome& chip) {
  chips.push_back(chip);
  if (chip.passed)
    ++passed;
  else
    ++failedBy[chip.reason];
  // A chip without a serial number leaves the earlier one standing.
  if (chip.serial) lastSerial = chip.serial;
}

std::string yieldText(const StationTally& tally) {
  if (tally.tried() == 0) return "-";
  char text[16];
  std::snprintf(text, sizeof text, "%.1f %%", 100.0 * tally.passed / tally.tried());
  return text;
}

std::string chipsPerHourText(const StationTally& tally, std::int64_t nowNs) {
  const std::int64_t elapsed = nowNs - tally.startedNs;
  // Guards the division below; 12 chips in 1800 seconds give 24.
  if (tally.tried() == 0 || elapsed <= 0) return "-";
  char text[16];
  std::snprintf(text, sizeof text, "%.0f", tally.tried() * 3600e9 / static_cast<double>(elapsed));
  return text;
}

std::string elapsedText(const StationTally& tally, std::int64_t nowNs) {
  // Whole seconds, rounded down: 3725 gives "1:02:05".
  std::int64_t s = (nowNs - tally.startedNs) / 1'000'000'000;
  if (s < 0) s = 0;
  char text[32];
  std::snprintf(text, sizeof text, "%lld:%02lld:%02lld", static_cast<long long>(s / 3600),
                static_cast<long long>(s / 60 % 60), static_cast<long long>(s % 60));
  return text;
}

}  // namespace kt7
