#include "production/production_run.h"

#include "production/step_names.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <ostream>

#include "core/kt7.h"
#include "production/batch_failure.h"
#include "production/data_digest.h"
#include "production/id_check.h"
#include "production/refusal_box.h"
#include "production/serial_step.h"
#include "production/verify_diff.h"

namespace kt7 {
namespace {

bool movesData(ChipStepKind kind) {
  return kind == ChipStepKind::kWrite || kind == ChipStepKind::kVerify ||
         kind == ChipStepKind::kRead;
}

bool wantsDigests(const ProductionOptions& o) {
  return !o.reportFile.empty() || o.hash || o.expectSha256 || !o.logFile.empty() || o.serial ||
         o.digests;
}

// What a batch word does, in words.
std::string actionOf(const std::string& word) {
  std::string key;
  for (char c : word) {
    if (c == '=') break;
    key += static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  }
  struct Action {
    const char* key;
    const char* action;
  };
  static const Action kActions[] = {
      {"B", "blank check"},
      {"W", "write"},
      {"V", "verify"},
      {"R", "read"},
      {"P", "blank check, write, verify"},
      {"BWV", "blank check, write, verify"},
      {"WV", "write, verify"},
      {"RV", "read, verify"},
      {"BUS", "bus size"},
      {"Q", "quit"},
      {"L", "load"},
      {"S", "save"},
      {"SWAP", "swap"},
  };
  if (!key.empty() && key[0] == 'T')
    return word.find('=') == std::string::npos || word.back() == '=' ? "select device by ID"
                                                                     : "select device";
  for (const Action& a : kActions)
    if (key == a.key) return a.action;
  return "unknown";
}

WordRecord* openWord(Kt7& kt) {
  if (kt.record.words.empty() || !kt.record.words.back().open) return nullptr;
  return &kt.record.words.back();
}

// A write is verified when its own operation goes on to verify (menu items 5 and 6: the flows
// of P and WV), or when a verifying batch word is still to come.
bool verifyFollows(const Kt7& kt) {
  constexpr int kBlankWriteVerifyItem = 5, kWriteVerifyItem = 6;
  if (kt.state.MenuItem == kBlankWriteVerifyItem || kt.state.MenuItem == kWriteVerifyItem)
    return true;
  if (kt.state.BatchMode != 1) return false;
  for (std::size_t i = kt.nextArg; i < kt.args.size(); ++i) {
    std::string key = kt.args[i];
    for (char& c : key) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    key = key.substr(0, key.find('='));
    if (key == "V" || key == "WV" || key == "P" || key == "BWV") return true;
  }
  return false;
}

void printHash(Kt7& kt, const char* what, const std::string& range, const DataDigest& d) {
  kt.pc.err << "kt7: " << what << ' ' << range << " CRC-32 " << crcText(d.crc32) << " SHA-256 "
            << d.sha256 << '\n';
}

std::string stepRange(const ChipStep& step) {
  char text[64];
  std::snprintf(text, sizeof text, "%06X-%06X buffer %06X", static_cast<unsigned>(step.start),
                static_cast<unsigned>(step.end), static_cast<unsigned>(step.bufferStart));
  return text;
}

// --expect-sha256: the image the last load left must be the one expected.
int guardImage(Kt7& kt) {
  const std::string& expected = *kt.options.production.expectSha256;
  const std::optional<DataDigest>& image = kt.record.image;
  if (image && image->sha256 == expected) return 0;
  if (image)
    kt.pc.err << "kt7: the loaded image's SHA-256 is " << image->sha256 << ", not " << expected
              << '\n';
  else
    kt.pc.err << "kt7: no image was loaded to compare with --expect-sha256\n";
  showMessageBox(kt, kRefusalBox,
                 {image ? "The image is not the one expected." : "No image has been loaded.",
                  "Press any key."});
  return -1;
}

// The step begins a word or flow that changes the chip in the socket: a write, an erase, a
// protect, or the blank check of P.
bool changesChip(const Kt7& kt, const ChipStep& step) {
  constexpr int kBlankWriteVerifyItem = 5;
  switch (step.kind) {
    case ChipStepKind::kWrite:
    case ChipStepKind::kErase:
    case ChipStepKind::kProtect:
      return true;
    case ChipStepKind::kBlankCheck:
      return kt.state.MenuItem == kBlankWriteVerifyItem;
    case ChipStepKind::kVerify:
    case ChipStepKind::kRead:
      return false;
  }
  return false;
}

int beforeStep(Kt7& kt, const ChipStep& step) {
  const ProductionOptions& o = kt.options.production;
  const bool write = step.kind == ChipStepKind::kWrite;
  // An operation the operator started from the menu gets an entry of its own.
  if (openWord(kt) == nullptr) {
    WordRecord entry;
    entry.action = "";
    entry.began = kt.clock.now();
    entry.open = true;
    kt.record.words.push_back(entry);
  }
  if (o.expectSha256 && (write || step.kind == ChipStepKind::kVerify) && guardImage(kt) != 0)
    return -1;
  // Each word or flow that changes a chip may meet a new one: the operator may have changed it.
  if (WordRecord* word = openWord(kt); changesChip(kt, step) && !word->chipTried) {
    word->chipTried = true;
    kt.record.chipTried = true;
    if (o.checkId && checkChipId(kt) != 0) return -1;
  }
  if (write) {
    // The chip before was written to be verified, and is written over before its verify came:
    // it did not pass.
    if (kt.record.chipAwaitsVerify) settleChip(kt, false);
    if (o.serial && putSerialNumber(kt) != 0) return -1;
  }
  StepRecord record;
  record.step = step;
  record.began = kt.clock.now();
  record.busSize = kt.device.BusSize;
  record.romNumber = kt.device.RomNumber;
  kt.record.step = record;
  return 0;
}

// The write sent a byte at or past the serial number's first address: its bytes may be on the
// chip. Through a wider bus, where the lanes interleave, any byte sent counts.
bool reachedSerial(const Kt7& kt, const StepRecord& write) {
  const ProductionOptions& o = kt.options.production;
  if (!o.serial || !kt.record.pendingSerial) return false;
  const std::int64_t offset = std::int64_t{o.serial->address} - write.step.bufferStart;
  const std::int64_t length = std::int64_t{write.step.end} - write.step.start + 1;
  if (write.busSize > 1) return write.bytes > 0;
  if (offset + o.serial->width <= 0 || offset >= length) return false;
  return write.bytes > std::max<std::int64_t>(offset, 0);
}

// The step under way ends with `result`: its figures, its digest, its hash line.
void closeStep(Kt7& kt, int result) {
  if (!kt.record.step) return;
  StepRecord step = *kt.record.step;
  kt.record.step.reset();
  step.ended = kt.clock.now();
  step.result = result == 0 ? RecordResult::kOk : RecordResult::kFailed;
  step.bytes = kt.progress.moved;
  step.checkSum = kt.link.CheckSum;
  if (step.step.kind == ChipStepKind::kRead) step.readCheck = kt.readCheck;
  if (movesData(step.step.kind) && wantsDigests(kt.options.production)) {
    step.digest = digestOfStep(kt, step.step);
    if (kt.options.production.hash)
      printHash(kt, stepWord(step.step.kind), stepRange(step.step), *step.digest);
  }
  WordRecord* word = openWord(kt);
  if (word == nullptr) return;
  if (word->word.empty()) {
    if (!word->action.empty()) word->action += ", ";
    word->action += stepWord(step.step.kind);
    for (char& c : word->action) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  }
  word->steps.push_back(step);
}

void afterStep(Kt7& kt, const ChipStep& step, int result) {
  closeStep(kt, result);
  RunRecord& r = kt.record;
  const bool passed = result == 0;
  if (step.kind == ChipStepKind::kWrite) {
    const WordRecord* word = openWord(kt);
    if (word && !word->steps.empty()) r.serialReached = reachedSerial(kt, word->steps.back());
    r.chipPending = true;
    r.pendingSha256 = word && !word->steps.empty() && word->steps.back().digest
                          ? word->steps.back().digest->sha256
                          : "";
    r.chipAwaitsVerify = passed && verifyFollows(kt);
    if (!r.chipAwaitsVerify) settleChip(kt, passed);
  } else if (step.kind == ChipStepKind::kVerify && r.chipAwaitsVerify) {
    settleChip(kt, passed);
  }
}

void verifyDiffers(Kt7& kt) {
  if (!kt.options.production.diff || !kt.record.step) return;
  const ChipStep verify = kt.record.step->step;
  std::vector<ByteDifference> found;
  bool complete = findDifferences(kt, verify, found);
  reportDifferences(kt, verify, found, complete);
  if (WordRecord* word = openWord(kt)) word->differences = std::move(found);
}

void closeWord(Kt7& kt, WordRecord& word, bool failed) {
  word.open = false;
  word.ended = kt.clock.now();
  word.checkSum = kt.link.CheckSum;
  if (word.word.empty()) {
    failed = false;
    for (const StepRecord& step : word.steps) failed = failed || step.result != RecordResult::kOk;
  }
  word.result = failed ? RecordResult::kFailed : RecordResult::kOk;
  if (failed) word.failure = failureLine(kt);
  settleTriedChip(kt, failed);
}

// A file was loaded: the image's digest, its hash line.
void recordLoad(Kt7& kt) {
  const AppState& s = kt.state;
  DataDigest image;
  if (wantsDigests(kt.options.production))
    image = digestOfBuffer(kt, kt.store.LoadStart, kt.store.LoadEnd);
  kt.record.image = image;
  if (kt.options.production.hash) {
    char range[32];
    std::snprintf(range, sizeof range, "%06X-%06X", static_cast<unsigned>(kt.store.LoadStart),
                  static_cast<unsigned>(kt.store.LoadEnd));
    printHash(kt, ("LOAD " + s.FileName).c_str(), range, image);
  }
  if (WordRecord* word = openWord(kt)) {
    word->loaded = image;
    word->file = s.FileName;
  }
}

}  // namespace

void installProductionHooks(Kt7& kt) {
  kt.hooks.beforeStep = &beforeStep;
  kt.hooks.afterStep = &afterStep;
  kt.hooks.verifyDiffers = &verifyDiffers;
  kt.hooks.loaded = &recordLoad;
}

void beginWordRecord(Kt7& kt, const std::string& word) {
  if (WordRecord* open = openWord(kt)) closeWord(kt, *open, false);
  WordRecord entry;
  entry.word = word;
  entry.action = actionOf(word);
  entry.began = kt.clock.now();
  entry.open = true;
  kt.record.words.push_back(entry);
}

void endWordRecord(Kt7& kt) {
  if (WordRecord* word = openWord(kt)) closeWord(kt, *word, kt.state.BatchMode == 0);
}

void finishRecord(Kt7& kt, bool firstIsPort) {
  // A step the run ended in the middle of (a signal, a key that could not come) failed, with
  // the bytes that went over the line until then.
  if (kt.record.step) {
    const ChipStep step = kt.record.step->step;
    afterStep(kt, step, -1);
  }
  // A chip whose verify never came did not pass.
  settleChip(kt, false);
  if (WordRecord* word = openWord(kt)) closeWord(kt, *word, true);
  settleTriedChip(kt, true);
  for (std::size_t i = kt.nextArg; i < kt.args.size(); ++i) {
    if (i == 0 && firstIsPort) continue;
    WordRecord entry;
    entry.word = kt.args[i];
    entry.action = actionOf(kt.args[i]);
    kt.record.words.push_back(entry);
  }
}

}  // namespace kt7
