/*
 * Formats UTC times and builds a chip's CSV line, which the production log's append function
 * writes together with the header.
 */
#include "production/station_log.h"

#include <chrono>
#include <ctime>

#include "production/production_log.h"

namespace kt7 {

// Whole seconds go through strftime and the remainder is appended: 1500 ms gives second 1 and
// ".500Z".
std::string utcTextAs(std::int64_t utcMs, const char* format) {
  std::time_t t = static_cast<std::time_t>(utcMs / 1000);
  std::tm utc{};
  gmtime_r(&t, &utc);
  char when[40];
  std::size_t n = std::strftime(when, sizeof when, format, &utc);
  std::snprintf(when + n, sizeof when - n, ".%03dZ", static_cast<int>(utcMs % 1000));
  return when;
}

std::string utcText(std::int64_t utcMs) {
  return utcTextAs(utcMs, "%Y-%m-%dT%H:%M:%S");
}

std::int64_t utcNowMs() {
  return std::chrono::duration_cast<std::chrono::milliseconds>(
             std::chrono::system_clock::now().time_since_epoch())
      .count();
}

// The order of the fields must match the columns of kStationLogHeader; an empty field still gets
// its comma, so later columns stay in place.
bool appendStationLog(const std::string& path, const StationLogLine& line, std::string& error) {
  std::string text = utcText(line.utcMs);
  for (const std::string* field :
       {&line.host, &line.station, &line.operatorName, &line.job, &line.jobSha256, &line.part,
        &line.serial, &line.imageSha256, &line.writtenSha256, &line.result, &line.reason})
    text += "," + csvField(*field);
  return appendLogLine(path, kStationLogHeader, text, error);
}

}  // namespace kt7
