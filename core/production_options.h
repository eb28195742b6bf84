#pragma once
// The options a production line gives a run beside the screens: a report, hashes, every
// difference of a failed verify, the ID check, serial numbers and unattended saves. Data only;
// app/ acts on them through the hooks it gives the layers below.
#include <cstdint>
#include <optional>
#include <string>

namespace kt7 {

enum class SerialFormat { kLe, kBe, kBcd, kAscii };

// --serial=ADDR,FIRST[,WIDTH[,FORMAT]]
struct SerialNumbering {
  std::int32_t address = 0;  // buffer address of the number's first byte
  std::uint64_t first = 0;   // the number of the first chip
  int width = 4;             // bytes in the buffer
  SerialFormat format = SerialFormat::kLe;
};

struct ProductionOptions {
  std::string reportFile;                   // --report=FILE (a name pattern), empty: none
  bool hash = false;                        // --hash
  std::optional<std::string> expectSha256;  // --expect-sha256=HEX, in lower case
  bool diff = false;                        // --diff
  bool checkId = false;                     // --check-id
  std::optional<SerialNumbering> serial;    // --serial
  std::string serialFile;                   // --serial-file, or the default state file
  std::string serialJob;                    // --serial-job=NAME: the job the state file is of
  bool serialReuseFailed = false;           // --serial-reuse=failed: failed chips are destroyed
  std::string serialDb;                     // --serial-db=URI: the numbers in PostgreSQL
  std::string serialSequence = "kt7";       // the sequence's name there (a job's name)
  std::string logFile;                      // --log=FILE, empty: none
  bool overwrite = false;                   // --overwrite: saves and the report replace files
  bool digests = false;                     // a station's records want every step's hashes
};

}  // namespace kt7
