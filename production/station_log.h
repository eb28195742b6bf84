#pragma once
// A station's log (the job's "log"): one CSV line per chip tried, those refused before the
// write included, so that a yield counted from the log is the station's. Appended under the
// file's lock and synced line by line.
//   time,host,station,operator,job,job_sha256,part,serial,image_sha256,written_sha256,result,reason
#include <cstdint>
#include <string>

namespace kt7 {

struct StationLogLine {
  std::int64_t utcMs = 0;
  std::string host, station, operatorName, job, jobSha256, part;
  std::string serial;         // empty without serial numbers, or when none was taken
  std::string imageSha256;    // the image as loaded, without the serial number
  std::string writtenSha256;  // what went to the chip, serial number included; empty: no write
  std::string result;         // "ok" or "failed"
  std::string reason;         // empty when ok
};

inline constexpr const char* kStationLogHeader =
    "time,host,station,operator,job,job_sha256,part,serial,image_sha256,written_sha256,result,"
    "reason";

// "2027-01-04T12:41:42.123Z"
std::string utcText(std::int64_t utcMs);
// The same in strftime's `format` to the second, then the milliseconds and "Z".
std::string utcTextAs(std::int64_t utcMs, const char* format);
// The time of day in milliseconds since 1970, whatever clock the program runs on.
std::int64_t utcNowMs();
// Appends the line (and the header first, to an empty file): false with `error` set.
bool appendStationLog(const std::string& path, const StationLogLine& line, std::string& error);

}  // namespace kt7
