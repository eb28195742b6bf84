/*
 * Turns the outcome of one chip, or of a whole run, into a JSON document returned as a string.
 * Both builders fill an object through the same small helpers, so job, times and identity have the
 * same keys in each. ordered_json keeps keys in the order they are assigned, so moving a statement
 * moves its line in the report. A value that does not exist is given as null under its key, not
 * left out.
 */
#include "production/station_report.h"

#include <nlohmann/json.hpp>

#include "core/kt7.h"
#include "production/job_file.h"
#include "production/run_report.h"
#include "production/station_log.h"

namespace kt7 {
namespace {

using nlohmann::ordered_json;

ordered_json jobJson(const Job& job) {
  // Braces holding only pairs that begin with a string are read by the library as an object, not
  // as an array.
  return {{"name", job.name}, {"file", job.path}, {"sha256", job.sha256}};
}

void putTimes(ordered_json& j, std::int64_t startedMs, std::int64_t endedMs) {
  j["started_utc"] = utcText(startedMs);
  j["ended_utc"] = utcText(endedMs);
  // Divided as a double to keep the milliseconds: 1500 ms gives 1.5 seconds.
  j["duration"] = static_cast<double>(endedMs - startedMs) / 1000.0;
}

void putWho(ordered_json& j, const StationIdentity& who) {
  j["host"] = who.host;
  j["station"] = who.station;
  j["operator"] = who.operatorName;
}

std::string text(const ordered_json& j) {
  // With `replace`, bytes that are not valid UTF-8 become the replacement character; the default
  // handler would throw and lose the report.
  return j.dump(2, ' ', false, ordered_json::error_handler_t::replace) + "\n";
}

ordered_json orNull(const std::string& s) {
  return s.empty() ? ordered_json(nullptr) : ordered_json(s);
}

}  // namespace

std::string chipReportText(const Kt7& kt, const Job& job, const StationIdentity& who,
                           const ChipOutcome& chip) {
  ordered_json j;
  j["report"] = "kt7 station chip";
  j["schema"] = 1;
  j["version"] = KT7_VERSION;
  j["job"] = jobJson(job);
  putTimes(j, chip.startedUtcMs, chip.endedUtcMs);
  putWho(j, who);
  j["chip"] = chip.number;
  j["part"] = job.part;
  j["serial"] = chip.serial ? ordered_json{{"number", *chip.serial}, {"state", chip.serialState}}
                            : ordered_json(nullptr);
  j["image_sha256"] = orNull(kt.record.image ? kt.record.image->sha256 : "");
  j["written_sha256"] = orNull(chip.writtenSha256);
  j["result"] = chip.passed ? "ok" : "failed";
  j["reason"] = orNull(chip.reason);
  j["failure"] = orNull(chip.failure);
  // The programmer's own record of this chip's words, as --report gives it.
  j["run"] = ordered_json::parse(reportText(kt, chip.passed ? 0 : 3), nullptr, false);
  return text(j);
}

std::string runReportText(const Job& job, const StationIdentity& who, const StartUpStep& startUp,
                          const StationTally& tally, std::int64_t endedUtcMs,
                          const std::string& endedBy, int exitCode) {
  ordered_json j;
  j["report"] = "kt7 station run";
  j["schema"] = 1;
  j["version"] = KT7_VERSION;
  j["job"] = jobJson(job);
  putTimes(j, startUp.startedUtcMs, endedUtcMs);
  putWho(j, who);
  // Start-up has its own times, while the run's duration above is counted from the same start and
  // so includes it.
  ordered_json start;
  putTimes(start, startUp.startedUtcMs, startUp.endedUtcMs);
  start["result"] = startUp.result;
  start["failure"] = orNull(startUp.failure);
  j["start_up"] = start;
  // Made an object at once, so that a run without failures gives {} and not null.
  ordered_json byReason = ordered_json::object();
  for (const auto& [reason, n] : tally.failedBy) byReason[reason] = n;
  j["counts"] = {{"tried", tally.tried()},
                 {"passed", tally.passed},
                 {"failed", tally.failed()},
                 {"failed_by_reason", byReason}};
  // A fraction, not a percentage: 39 passed of 40 tried gives 0.975. The test also keeps the
  // division away from zero.
  j["yield"] = tally.tried() ? ordered_json(static_cast<double>(tally.passed) / tally.tried())
                             : ordered_json(nullptr);
  j["target"] = job.target ? ordered_json(job.target) : ordered_json(nullptr);
  // Made an array at once, so that a run without chips gives [].
  ordered_json chips = ordered_json::array();
  for (const ChipOutcome& c : tally.chips)
    chips.push_back({{"chip", c.number},
                     {"started_utc", utcText(c.startedUtcMs)},
                     {"ended_utc", utcText(c.endedUtcMs)},
                     {"serial", c.serial ? ordered_json(*c.serial) : ordered_json(nullptr)},
                     {"result", c.passed ? "ok" : "failed"},
                     {"reason", orNull(c.reason)},
                     {"report", orNull(c.report)}});
  j["chips"] = chips;
  j["ended_by"] = endedBy;
  j["exit_code"] = exitCode;
  return text(j);
}

}  // namespace kt7
