#pragma once
// A station's reports as JSON: one per chip (its verdict and the programmer's record of its
// words) and one for the whole run (start-up, counts by reason, yield, every chip's serial number
// and report). Each carries its start and end in UTC, the host, the station and the operator.
#include <cstdint>
#include <string>

#include "production/station_tally.h"

namespace kt7 {

struct Kt7;
struct Job;

// Who and where: the same in every record of a run.
struct StationIdentity {
  std::string host;
  std::string station;
  std::string operatorName;
};

// The start-up as a step of its own: from the program's start to the first chip's chance.
struct StartUpStep {
  std::int64_t startedUtcMs = 0, endedUtcMs = 0;
  std::string result = "failed";  // "ok" or "failed"
  std::string failure;
};

std::string chipReportText(const Kt7& kt, const Job& job, const StationIdentity& who,
                           const ChipOutcome& chip);
std::string runReportText(const Job& job, const StationIdentity& who, const StartUpStep& startUp,
                          const StationTally& tally, std::int64_t endedUtcMs,
                          const std::string& endedBy, int exitCode);

}  // namespace kt7
