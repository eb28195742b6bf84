#include "production/serial_step.h"

#include <ctime>
#include <ostream>
#include <vector>

#include "buffer/buffer_store.h"
#include "core/kt7.h"
#include "production/batch_failure.h"
#include "production/production_log.h"
#include "production/refusal_box.h"
#include "production/serial_number.h"
#include "production/serial_state.h"
#include "production/serial_store.h"

namespace kt7 {
namespace {

std::string hexOf(const std::vector<std::uint8_t>& bytes) {
  static const char kHex[] = "0123456789ABCDEF";
  std::string text;
  for (std::uint8_t b : bytes) {
    text += kHex[b >> 4];
    text += kHex[b & 15];
  }
  return text;
}

// The box on the screen, the whole reason on the error output (a path does not fit a box).
int refuse(Kt7& kt, const std::string& why, const char* line) {
  kt.pc.err << "kt7: " << why << '\n';
  showMessageBox(kt, kRefusalBox, {line, "Press any key."});
  return -1;
}

WordRecord* openWord(Kt7& kt) {
  if (kt.record.words.empty() || !kt.record.words.back().open) return nullptr;
  return &kt.record.words.back();
}

void settleNumber(Kt7& kt, std::uint64_t number, SerialOutcome outcome) {
  std::string error;
  if (!settleSerialNumber(kt.options.production, number, outcome, error))
    kt.pc.err << "kt7: " << error << '\n';
}

// Why the chip under way failed, in the words of the screen or of the run's end.
std::string failureReason(const Kt7& kt) {
  std::string line = failureLine(kt);
  if (!line.empty()) return line;
  if (!kt.record.endReason.empty()) return kt.record.endReason;
  return "not verified";
}

void logChip(Kt7& kt, const std::string& serial, const std::string& sha256, bool passed,
             const std::string& reason) {
  kt.record.chipTried = false;
  if (kt.options.production.logFile.empty()) return;
  ChipLogLine line;
  // The time of day, whatever clock the program runs on: a log is read against other logs.
  line.unixTime = static_cast<std::int64_t>(std::time(nullptr));
  line.port = kt.record.device;
  line.part = kt.device.DeviceName;
  line.serial = serial;
  line.sha256 = sha256;
  line.result = passed ? "ok" : "failed";
  line.reason = passed ? "" : reason;
  std::string error;
  if (!appendChipLog(kt.options.production.logFile, line, error)) {
    kt.pc.err << "kt7: the log cannot be written: " << error << '\n';
    if (kt.record.logError.empty()) kt.record.logError = error;
  }
}

}  // namespace

int putSerialNumber(Kt7& kt) {
  const ProductionOptions& o = kt.options.production;
  const SerialNumbering& numbering = *o.serial;
  std::uint64_t number = 0;
  std::string error;
  if (!takeSerialNumber(o, number, error))
    return refuse(kt, error,
                  o.serialDb.empty() ? "The serial number file cannot be used."
                                     : "The serial number database cannot be used.");
  std::vector<std::uint8_t> bytes;
  if (!encodeSerial(numbering, number, bytes, error)) {
    settleNumber(kt, number, SerialOutcome::kFreed);
    std::string line = "Serial " + std::to_string(number) + " does not fit.";
    return refuse(kt, error, line.c_str());
  }
  if (writeBlock(kt, numbering.address, bytes.data(), static_cast<int>(bytes.size())) != 0) {
    settleNumber(kt, number, SerialOutcome::kFreed);
    return -1;
  }
  kt.record.pendingSerial = number;
  kt.record.serialReached = false;
  kt.record.chipPending = true;
  kt.record.lastSerial = std::to_string(number);
  if (WordRecord* word = openWord(kt))
    word->serial = SerialUse{number, hexOf(bytes), SerialResult::kReserved, ""};
  return 0;
}

void settleChip(Kt7& kt, bool passed) {
  RunRecord& r = kt.record;
  if (!r.chipPending) return;
  r.chipPending = false;
  r.chipAwaitsVerify = false;
  const std::string reason = passed ? "" : failureReason(kt);
  std::string serial;
  if (r.pendingSerial) {
    const std::uint64_t number = *r.pendingSerial;
    r.pendingSerial.reset();
    serial = std::to_string(number);
    // A number that may be on a chip is never given to another, unless failed chips are
    // destroyed; one that never left the buffer goes back.
    SerialOutcome outcome = SerialOutcome::kUsed;
    std::string why;
    if (!passed && r.serialReached && !kt.options.production.serialReuseFailed) {
      outcome = SerialOutcome::kSpent;
      why = "the write sent its bytes to the chip, which failed: " + reason;
    } else if (!passed) {
      outcome = SerialOutcome::kFreed;
      why = r.serialReached ? "--serial-reuse=failed: the failed chip is destroyed (" + reason + ")"
                            : "the write never sent its bytes: " + reason;
    }
    settleNumber(kt, number, outcome);
    constexpr SerialResult kStates[] = {SerialResult::kUsed, SerialResult::kSpent,
                                        SerialResult::kFreed};
    // The entry of the word that put the number in, wherever the batch has got to since.
    for (auto it = r.words.rbegin(); it != r.words.rend(); ++it)
      if (it->serial && it->serial->number == number &&
          it->serial->result == SerialResult::kReserved) {
        it->serial->result = kStates[static_cast<int>(outcome)];
        it->serial->reason = why;
        break;
      }
  }
  logChip(kt, serial, r.pendingSha256, passed, reason);
}

void settleTriedChip(Kt7& kt, bool failed) {
  if (!kt.record.chipTried || kt.record.chipPending) return;
  if (failed)
    logChip(kt, "", "", false, failureReason(kt));
  else
    kt.record.chipTried = false;
}

}  // namespace kt7
