#pragma once
// The station screen, shown between chips: the last verdict in letters five rows high (PASS, or
// FAIL and its reason), the counters, the last serial number, and what the operator does next.
// Drawn with the main screen's frames and colours over the whole screen.
#include <cstdint>
#include <string>

#include "production/station_tally.h"

namespace kt7 {

struct Kt7;
struct Job;

struct StationView {
  const Job* job = nullptr;
  const StationTally* tally = nullptr;
  std::int64_t nowNs = 0;
  int nextChip = 1;  // the chip the operator is asked for
  int ofChips = 0;   // "of T": the count or the target; 0 for none
  std::string station, operatorName;
  std::string endedBy;     // set once the run is over: the summary instead of the prompt
  std::string lineNotice;  // set while the line is gone: what happened, and how to go on
};

// "Insert chip 3 of 50, then press Enter" (without " of T" when there is no T).
std::string insertPrompt(int chip, int of);
void drawStationScreen(Kt7& kt, const StationView& view);

}  // namespace kt7
