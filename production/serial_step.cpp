#include "production/serial_step.h"

#include <ctime>
#include <ostream>
#include <vector>

#include "buffer/buffer_store.h"
#include "core/kt7.h"
#include "production/production_log.h"
#include "production/refusal_box.h"
#include "production/serial_number.h"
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

}  // namespace

int putSerialNumber(Kt7& kt) {
  const SerialSpec& spec = *kt.options.production.serial;
  std::uint64_t number = 0;
  std::string error;
  const ProductionOptions& o = kt.options.production;
  if (!takeSerialNumber(o, number, error))
    return refuse(kt, error,
                  o.serialDb.empty() ? "The serial number file cannot be used."
                                     : "The serial number database cannot be used.");
  std::vector<std::uint8_t> bytes;
  if (!encodeSerial(spec, number, bytes, error)) {
    std::string ignored;
    settleSerialNumber(o, number, "freed", ignored);
    std::string line = "Serial " + std::to_string(number) + " does not fit.";
    return refuse(kt, error, line.c_str());
  }
  if (writeBlock(kt, spec.address, bytes.data(), static_cast<int>(bytes.size())) != 0) {
    std::string ignored;
    settleSerialNumber(o, number, "freed", ignored);
    return -1;
  }
  kt.record.pendingSerial = number;
  kt.record.chipPending = true;
  if (WordRecord* word = openWord(kt)) word->serial = SerialUse{number, hexOf(bytes), "reserved"};
  return 0;
}

namespace {

void logChip(Kt7& kt, const std::string& serial, const std::string& sha256, bool passed) {
  if (kt.options.production.logFile.empty()) return;
  ChipLogLine line;
  // The time of day, whatever clock the program runs on: a log is read against other logs.
  line.unixTime = static_cast<std::int64_t>(std::time(nullptr));
  line.port = kt.record.device;
  line.part = kt.state.DeviceName;
  line.serial = serial;
  line.sha256 = sha256;
  line.result = passed ? "ok" : "failed";
  std::string error;
  if (!appendChipLog(kt.options.production.logFile, line, error))
    kt.pc.err << "kt7: " << error << '\n';
}

}  // namespace

void settleChip(Kt7& kt, bool passed) {
  RunRecord& r = kt.record;
  if (!r.chipPending) return;
  r.chipPending = false;
  r.chipAwaitsVerify = false;
  std::string serial;
  if (r.pendingSerial) {
    const std::uint64_t number = *r.pendingSerial;
    r.pendingSerial.reset();
    serial = std::to_string(number);
    std::string error;
    if (!settleSerialNumber(kt.options.production, number, passed ? "used" : "freed", error))
      kt.pc.err << "kt7: " << error << '\n';
    // The entry of the word that put the number in, wherever the batch has got to since.
    for (auto it = r.words.rbegin(); it != r.words.rend(); ++it)
      if (it->serial && it->serial->number == number && it->serial->result == "reserved") {
        it->serial->result = passed ? "used" : "freed";
        break;
      }
  }
  logChip(kt, serial, r.pendingSha256, passed);
}

}  // namespace kt7
