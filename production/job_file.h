#pragma once
// A station's job (--job=FILE): the part, the image and its SHA-256, the flow of batch words each
// chip gets, the ID check, the serial numbers and their state, the log and report names and the
// target, held together in one TOML file whose own SHA-256 marks every record it makes.
//
//   name = "ctrl-board v3"
//   part = "AM27C256"
//   image = "fw-1.4.bin"                  # beside the job file unless absolute
//   image_sha256 = "3f0c…"                # sha256sum of the file
//   flow = "P=0,7FFF,0"                   # the batch words of one chip
//   check_id = true
//   serial = "7FF0,1000,4,le"             # as --serial
//   serial_file = "line.serial"           # or serial_db = "postgresql://…"
//   log = "line.csv"
//   report = "reports/chip-{serial}-{time}.json"
//   target = 500
//   operator_may = ["station"]
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/production_options.h"

namespace kt7 {

struct Job {
  std::string path;    // the job file as named
  std::string sha256;  // of the job file's bytes
  std::string name;
  std::string part;   // a catalogue part name
  int variant = 0;    // part = "NAME,n"
  std::string image;  // resolved against the job file's folder
  std::string imageSha256;
  std::optional<std::int32_t> imageOffset;  // image_offset, hexadecimal
  std::vector<std::string> flow;            // batch words, upper case
  std::string bus;                          // "", "B", "W" or "L"
  int rom = 0;                              // the ROM number on that bus
  bool checkId = false;
  std::optional<SerialNumbering> serial;
  std::string serialFile;  // resolved; empty: the default state file
  std::string serialDb;    // a postgresql:// URI
  std::string log;         // resolved; empty: none
  std::string report;      // a name template, resolved; empty: none
  std::string runReport;   // the whole run's report, resolved; empty: none
  std::string station;
  int target = 0;  // 0: no target
  std::vector<std::string> operatorMay;
};

// Where a job is refused: the file, line and column (1-based; 0 when the file as a whole).
struct JobError {
  std::string file;
  int line = 0;
  int column = 0;
  std::string reason;
};

// "FILE:LINE:COLUMN: REASON", as compilers give it.
std::string jobErrorText(const JobError& error);
// The job in `text` (read from `path`): its keys, their types and values, the part and whether
// the flow fits it. Files are not looked at. False with `error` set.
bool parseJob(std::string_view text, const std::string& path, Job& job, JobError& error);
// The job in the file `path`: parsed, and its image present with the SHA-256 the job names.
bool readJob(const std::string& path, Job& job, JobError& error);
// The job as kt7 understood it (--dump-job), as TOML that reads back to the same job.
std::string dumpJob(const Job& job);
// The batch words that set the station up once: the part, the bus, the image.
std::vector<std::string> jobSetupWords(const Job& job);
// True when the job lets the operator change `what` (an option name without "--").
bool jobAllows(const Job& job, std::string_view what);
// The names operator_may accepts.
const std::vector<std::string>& operatorChoices();

}  // namespace kt7
