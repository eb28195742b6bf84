#pragma once
// The files a production run writes (the report, the log, the serial number state file), tested
// before the port is opened: a station that is set up wrong stops before a chip is in the socket.
#include <string>

namespace kt7 {

struct ProductionOptions;

// Why `path` cannot be a file this run writes, or "" when it can: a regular file, or a new name
// in a folder that exists and can be written. `noLink`: a symbolic link is refused too.
std::string outputPathRefusal(const std::string& path, bool noLink = false);
// The report's name with its fields filled in: {serial} (the last serial number the run put in,
// "none" without one), {host}, {time} (UTC to the millisecond), {pid}.
std::string reportName(const std::string& pattern, const std::string& serial);
// Every file the options name to write, tested (the log opened, the state file read and held
// to the --serial format): the first refusal, or "".
std::string productionFilesRefusal(const ProductionOptions& options);

}  // namespace kt7
