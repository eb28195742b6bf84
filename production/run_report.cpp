/*
 * Builds the whole report as one JSON tree in memory from the run's record and the exit code, then
 * hands its text to the file writer in a single call. reportText fills the top level and calls
 * down through wordJson and stepJson, while deviceJson looks up the selected chip. The program
 * instance is only read; what had not happened when the run stopped comes out as null, "not ended"
 * or an absent key. UTC stamps in the record count milliseconds, word and step times nanoseconds,
 * and durations from either come out in seconds.
 */
#include "production/run_report.h"

#include "production/step_names.h"

#include <pwd.h>
#include <unistd.h>

#include <nlohmann/json.hpp>

#include "catalogue/device_catalogue.h"
#include "catalogue/user_devices.h"
#include "core/kt7.h"
#include "production/data_digest.h"
#include "production/output_paths.h"
#include "production/selected_record.h"
#include "production/stability_json.h"
#include "production/state_files.h"
#include "production/station_log.h"

namespace kt7 {
namespace {

using nlohmann::ordered_json;

// These strings are values that readers of the report match on, so renaming an enumerator must
// leave them alone. The empty string after the switch is for a value outside the enumeration.
const char* selectedByKey(SelectedBy by) {
  switch (by) {
    case SelectedBy::kStart:
      return "start-up";
    case SelectedBy::kName:
      return "name";
    case SelectedBy::kMenu:
      return "menu";
    case SelectedBy::kId:
      return "id";
  }
  return "";
}

double seconds(std::int64_t ns) {
  return static_cast<double>(ns) / 1e9;
}

// Both keys are written either way, null without a digest, so every step and word carries the same
// hash fields.
void putDigest(ordered_json& j, const std::optional<DataDigest>& d) {
  j["crc32"] = d ? ordered_json(crcText(d->crc32)) : ordered_json(nullptr);
  j["sha256"] = d ? ordered_json(d->sha256) : ordered_json(nullptr);
}

const char* readCheckKey(ReadCheckOutcome outcome) {
  switch (outcome) {
    case ReadCheckOutcome::kNotMade:
      return "not made";
    case ReadCheckOutcome::kOff:
      return "off";
    case ReadCheckOutcome::kUnavailable:
      return "unavailable";
    case ReadCheckOutcome::kMatched:
      return "matched";
    case ReadCheckOutcome::kRefused:
      return "refused";
    case ReadCheckOutcome::kFailed:
      return "failed";
  }
  return "not made";
}

ordered_json readCheckJson(const ReadCheck& c) {
  return {{"outcome", readCheckKey(c.outcome)},
          {"blocks", c.blocks},
          {"rereads", c.rereads},
          {"possibly_repeated", c.possiblyRepeated}};
}

// Unlike the hashes, "read_check" and "stability" are left out when absent, and stability can
// appear only beside a read check because it is held inside it.
ordered_json stepJson(const StepRecord& s) {
  ordered_json j;
  j["step"] = stepKey(s.step.kind);
  j["result"] = resultText(s.result);
  j["device_start"] = s.step.start;
  j["device_end"] = s.step.end;
  j["buffer_start"] = s.step.bufferStart;
  j["duration_s"] = seconds(s.ended - s.began);
  j["bytes"] = s.bytes;
  j["checksum"] = s.checkSum;
  putDigest(j, s.digest);
  if (s.readCheck) j["read_check"] = readCheckJson(*s.readCheck);
  if (s.readCheck && s.readCheck->stability)
    j["stability"] = stabilityJson(*s.readCheck->stability);
  return j;
}

ordered_json wordJson(const WordRecord& w) {
  ordered_json j;
  j["word"] = w.word.empty() ? ordered_json(nullptr) : ordered_json(w.word);
  j["action"] = w.action;
  j["result"] = resultText(w.result);
  j["failure"] = w.failure.empty() ? ordered_json(nullptr) : ordered_json(w.failure);
  j["duration_s"] = seconds(w.ended - w.began);
  // The word's range is that of its first step alone; where later steps differ, only their entries
  // in "steps" show it.
  if (!w.steps.empty()) {
    const StepRecord& first = w.steps.front();
    j["range"] = {{"device_start", first.step.start},
                  {"device_end", first.step.end},
                  {"buffer_start", first.step.bufferStart},
                  {"bus_size", first.busSize},
                  {"rom_no", first.romNumber}};
  } else {
    j["range"] = nullptr;
  }
  // Byte counts add up over the steps, while the last step with a digest replaces any earlier one:
  // two steps of 32768 bytes each give 65536 bytes and the second one's hashes.
  std::int64_t bytes = 0;
  std::optional<DataDigest> digest = w.loaded;
  for (const StepRecord& s : w.steps) {
    bytes += s.bytes;
    if (s.digest) digest = s.digest;
  }
  // A load's own size overrides the sum, but its digest does not override a step's.
  if (w.loaded) bytes = w.loaded->bytes;
  j["bytes"] = bytes;
  // A word that never ran gets null, as a number here would read as a checksum really taken.
  j["checksum"] =
      w.result == RecordResult::kNotRun ? ordered_json(nullptr) : ordered_json(w.checkSum);
  putDigest(j, digest);
  if (!w.file.empty()) j["file"] = w.file;
  if (w.serial)
    j["serial"] = {{"number", w.serial->number},
                   {"bytes", w.serial->text},
                   {"state", resultText(w.serial->result)},
                   {"reason", w.serial->reason.empty() ? ordered_json(nullptr)
                                                       : ordered_json(w.serial->reason)}};
  ordered_json steps = ordered_json::array();
  for (const StepRecord& s : w.steps) steps.push_back(stepJson(s));
  j["steps"] = steps;
  if (!w.differences.empty()) {
    ordered_json list = ordered_json::array();
    for (const ByteDifference& d : w.differences)
      list.push_back({{"device_address", d.deviceAddress},
                      {"buffer_address", d.bufferAddress},
                      {"buffer", d.buffer},
                      {"chip", d.chip},
                      {"needs_erase", d.needsErase}});
    j["differences"] = list;
  }
  return j;
}

ordered_json deviceJson(const Kt7& kt) {
  const DeviceRecord* record = selectedRecord(kt);
  if (record == nullptr) return nullptr;
  char maker[8], device[8];
  // The IDs go out as upper-case hex text with leading zeros: maker 0x1F gives "1F", device 0xA4
  // gives "00A4".
  std::snprintf(maker, sizeof maker, "%02X", record->makerId & 0xFF);
  std::snprintf(device, sizeof device, "%04X", static_cast<unsigned>(record->deviceId));
  ordered_json j;
  j["part"] = kt.device.DeviceName;
  // The operator's own records have no index: their file and line name them, with what they
  // copy and change.
  if (const UserDevice* user = selectedUserDevice(kt)) {
    j["record"] = userDeviceOrigin(*user);
    j["copies"] = user->copiedFrom;
    j["changes"] = user->codeChanges;
  } else {
    j["record"] = selectedRecordIndex(kt);
  }
  j["selected_by"] = selectedByKey(kt.selection.by);
  j["maker_id"] = maker;
  j["device_id"] = device;
  j["id_read"] =
      kt.selection.idRead.empty() ? ordered_json(nullptr) : ordered_json(kt.selection.idRead);
  return j;
}

std::string reportHost() {
  // The buffer starts zeroed and its last byte is kept from gethostname, so a name cut to fit
  // still ends in a zero.
  char name[256] = {};
  if (::gethostname(name, sizeof name - 1) != 0) return "unknown";
  return name;
}

std::string reportOperator() {
  // Goes by the real user ID, and falls back to the number where it has no account entry. The name
  // is copied out at once because getpwuid returns storage that a later call may overwrite.
  if (const passwd* pw = ::getpwuid(::getuid()); pw != nullptr && pw->pw_name != nullptr)
    return pw->pw_name;
  return std::to_string(::getuid());
}

}  // namespace

std::string reportText(const Kt7& kt, int exitCode) {
  const LinkState& s = kt.link;
  ordered_json j;
  j["$schema"] = kReportSchemaUri;
  j["report"] = "kt7";
  j["schema"] = kReportSchemaVersion;
  j["version"] = KT7_VERSION;
  const RunRecord& r = kt.record;
  j["started_utc"] = utcText(r.startedUtcMs);
  // An end stamp of zero means the run has not ended, which makes the end and the duration null.
  // Dividing by 1000.0 keeps the fraction: 2500 ms gives 2.5.
  j["ended_utc"] = r.endedUtcMs ? ordered_json(utcText(r.endedUtcMs)) : ordered_json(nullptr);
  j["duration"] =
      r.endedUtcMs ? ordered_json((r.endedUtcMs - r.startedUtcMs) / 1000.0) : ordered_json(nullptr);
  j["host"] = reportHost();
  j["operator"] = reportOperator();
  // Start-up (the line, the greeting, the speed, the spill file) as a step of its own.
  ordered_json start;
  start["started_utc"] = utcText(r.startedUtcMs);
  // startUpResult is negative until start-up has ended, 0 when it went well and positive when it
  // failed, so its end stamp is used only from 0 up.
  start["ended_utc"] =
      r.startUpResult >= 0 ? ordered_json(utcText(r.startUpEndedUtcMs)) : ordered_json(nullptr);
  start["duration"] = r.startUpResult >= 0
                          ? ordered_json((r.startUpEndedUtcMs - r.startedUtcMs) / 1000.0)
                          : ordered_json(nullptr);
  start["result"] = r.startUpResult == 0 ? "ok" : r.startUpResult > 0 ? "failed" : "not ended";
  j["start_up"] = start;
  j["port"] = kt.record.port.empty() ? ordered_json(nullptr) : ordered_json(kt.record.port);
  j["device"] = kt.record.device.empty() ? ordered_json(nullptr) : ordered_json(kt.record.device);
  if (kt.screenBuilt)
    j["programmer"] = {{"firmware", s.FirmwareVersion},
                       {"block_mode", s.BlockModeOn != 0},
                       {"link_speed", s.LinkSpeed}};
  else
    j["programmer"] = nullptr;
  j["selected_device"] = kt.screenBuilt ? deviceJson(kt) : ordered_json(nullptr);
  ordered_json words = ordered_json::array();
  for (const WordRecord& w : kt.record.words) words.push_back(wordJson(w));
  j["words"] = words;
  j["log_error"] =
      kt.record.logError.empty() ? ordered_json(nullptr) : ordered_json(kt.record.logError);
  j["exit_code"] = exitCode;
  // Names the operator typed need not be UTF-8: a byte that is not becomes U+FFFD.
  return j.dump(2, ' ', false, ordered_json::error_handler_t::replace) + "\n";
}

bool writeReport(const Kt7& kt, int exitCode, std::string& error) {
  const ProductionOptions& o = kt.options.production;
  // The name is worked out only now because it can depend on the last serial number of the run.
  const std::string name = reportName(o.reportFile, kt.record.lastSerial);
  return replaceFile(name, reportText(kt, exitCode), error, !o.overwrite);
}

}  // namespace kt7
