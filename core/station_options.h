#pragma once
// The options of a programming station run (--job and those that go with it). Data only; the job
// file itself is read by production/, the loop is run by app/.
#include <optional>
#include <string>

namespace kt7 {

struct StationOptions {
  std::string jobFile;       // --job=FILE, empty: no station run
  bool dumpJob = false;      // --dump-job: print the job as understood and exit
  std::optional<int> count;  // --count=N: end after N chips
  bool noPrompt = false;     // --no-prompt: the next chip without waiting for Enter
  std::string station;       // --station=NAME, empty: the job's
  std::string operatorName;  // --operator=NAME, empty: the login name
  std::string serialDb;      // --serial-db=URI
};

}  // namespace kt7
