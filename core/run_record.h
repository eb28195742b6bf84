#pragma once
// What a run did, as the report, the hash lines and the serial log tell it: one entry per batch
// word (or per operation the operator started from the menu), with the chip steps inside it.
// Data only; app/ fills it in and writes it out.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "core/chip_step.h"
#include "core/read_check_state.h"

namespace kt7 {

// How a chip step or a word ended.
enum class RecordResult { kNotRun, kOk, kFailed };

// Where a serial number put into the buffer stands: reserved until its chip passed (used) or
// failed: spent when its bytes may be on the chip, freed when they never went to it.
enum class SerialResult { kReserved, kUsed, kSpent, kFreed };

// The words of the report and the progress lines for each.
constexpr const char* resultText(RecordResult r) {
  constexpr const char* kTexts[] = {"not run", "ok", "failed"};
  return kTexts[static_cast<int>(r)];
}
constexpr const char* resultText(SerialResult r) {
  constexpr const char* kTexts[] = {"reserved", "used", "spent", "freed"};
  return kTexts[static_cast<int>(r)];
}

// Length, CRC-32 and SHA-256 of a run of bytes.
struct DataDigest {
  std::int64_t bytes = 0;
  std::uint32_t crc32 = 0;
  std::string sha256;  // 64 lower-case hexadecimal digits
};

// One byte where the chip differs from the buffer after a failed verify.
struct ByteDifference {
  std::int64_t deviceAddress = 0;
  std::int64_t bufferAddress = 0;
  std::uint8_t buffer = 0;
  std::uint8_t chip = 0;
  bool needsErase = false;  // the chip has a 0 where the buffer has a 1
};

struct StepRecord {
  ChipStep step;
  RecordResult result = RecordResult::kFailed;  // kOk or kFailed
  std::int64_t began = 0, ended = 0;            // the program's clock
  std::int64_t bytes = 0;                       // bytes moved over the line
  std::uint16_t checkSum = 0;
  std::int16_t busSize = 1, romNumber = 0;
  std::optional<DataDigest> digest;    // of the data concerned
  std::optional<ReadCheck> readCheck;  // a read's check against the programmer's block sums
};

// A serial number put into the buffer before a write.
struct SerialUse {
  std::uint64_t number = 0;
  std::string text;  // the bytes as they went into the buffer, in hexadecimal
  SerialResult result = SerialResult::kReserved;
  std::string reason;  // why it was spent or freed
};

struct WordRecord {
  std::string word;    // as typed; empty for an operation started from the menu
  std::string action;  // what it did, in words
  RecordResult result = RecordResult::kNotRun;
  std::string failure;  // the failure line of the screen
  std::int64_t began = 0, ended = 0;
  std::vector<StepRecord> steps;
  std::optional<DataDigest> loaded;  // the file's data after L
  std::string file;                  // the file of L or S
  std::optional<SerialUse> serial;
  std::vector<ByteDifference> differences;
  std::uint16_t checkSum = 0;
  bool open = false;
  bool chipTried = false;  // it began to change a chip (the ID was checked then)
};

struct RunRecord {
  std::vector<WordRecord> words;
  std::optional<StepRecord> step;  // the chip step under way
  // The buffer from LoadStart to LoadEnd as the last load left it.
  std::optional<DataDigest> image;
  // The chip written last, until it passed or failed (after its verify, when the batch has one):
  // the serial number that went into the buffer for it and the SHA-256 of its range.
  bool chipPending = false;
  bool chipAwaitsVerify = false;
  std::optional<std::uint64_t> pendingSerial;
  // The write sent a byte at or past the pending number's first address.
  bool serialReached = false;
  std::string pendingSha256;
  // A word or flow that changes a chip began: the chip in the socket is tried, and gets its log
  // line when it is settled, or when the word ends without a write.
  bool chipTried = false;
  // Why the run ended where it did when not by its words (a signal, a key that could not come).
  std::string endReason;
  // The last serial number put in, for the report's name.
  std::string lastSerial;
  // The log could not be written: the reason, for the report and the exit code.
  std::string logError;
  std::string port;    // "COM1"
  std::string device;  // the device behind it
  // The run's own times in UTC (milliseconds since 1970), and its start-up, a step of its own:
  // its end and result (-1 while it has not ended, else 0 or the exit code it gave).
  std::int64_t startedUtcMs = 0, endedUtcMs = 0, startUpEndedUtcMs = 0;
  int startUpResult = -1;
};

}  // namespace kt7
