#pragma once
// production/ -- the production options around the chip steps.
// Duty: the run's record and report, hashes, the ID guard, serial numbers and their state, the
// logs, the station. How: hooks around each chip step and batch word fill the RunRecord; the
// report and logs turn it into text at the end. May touch: ops/ and below.
//
// The production options at work around the chip steps and the batch words: the run's record
// (one entry per word, its steps, hashes, serial number, differences), the hash lines, the
// image guard of --expect-sha256, the ID check, the serial numbers and every difference of a
// failed verify.
#include <string>

namespace kt7 {

struct Kt7;

// Gives the program instance the hooks around its chip steps.
void installProductionHooks(Kt7& kt);
// A batch word's pass of the main loop begins, and has ended (ok while batch mode goes on).
void beginWordRecord(Kt7& kt, const std::string& word);
void endWordRecord(Kt7& kt);
// The run is over however it ended: the step and word under way failed, a serial number still
// reserved goes back, and the words never taken are listed as not run (`firstIsPort`: the
// first argument is the port's, not a word).
void finishRecord(Kt7& kt, bool firstIsPort);

}  // namespace kt7
