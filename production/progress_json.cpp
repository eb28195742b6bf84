#include "production/progress_json.h"

#include "production/step_names.h"

#include <algorithm>
#include <memory>
#include <nlohmann/json.hpp>
#include <ostream>
#include <string>

#include "core/kt7.h"
#include "production/batch_failure.h"

namespace kt7 {
namespace {

using nlohmann::ordered_json;

constexpr std::int64_t kNsPerSecond = 1'000'000'000;

double seconds(std::int64_t ns) {
  return static_cast<double>(std::max<std::int64_t>(ns, 0)) / 1e9;
}

ordered_json nullOr(const std::string& text) {
  return text.empty() ? ordered_json(nullptr) : ordered_json(text);
}

// The bytes behind the progress so far: those that went over the line where the engine moves
// any, else those of the cells drawn; all of them once the engine has ended well.
std::int64_t bytesDone(const OperationProgress& p) {
  if (!p.running && p.result == 0) return p.bytes;
  if (p.moved > 0) return std::min(p.bytes, p.moved);
  return std::min(p.bytes, p.cells * p.bytesPerCell);
}

// What has been said so far, so that each event is said once and in order.
class ProgressJson {
 public:
  ProgressJson(Kt7& kt, std::ostream& out) : kt_(kt), out_(out), start_(kt.clock.now()) {}

  // Says every event of the record that has not been said yet.
  void follow() {
    if (!ranSaid_) sayRun();
    const RunRecord& r = kt_.record;
    while (word_ < r.words.size()) {
      const WordRecord& w = r.words[word_];
      // The words that never ran (listed once the run is over) have no events.
      if (!w.open && w.result == RecordResult::kNotRun) {
        nextWord();
        continue;
      }
      if (!wordSaid_) sayWord(w);
      while (stepsSaid_ < w.steps.size()) {
        if (!stepBegunSaid_) sayStep(w.steps[stepsSaid_].step, w.steps[stepsSaid_].began);
        sayStepEnd(w.steps[stepsSaid_]);
        ++stepsSaid_;
        stepBegunSaid_ = false;
      }
      if (!w.open) {
        sayWordEnd(w);
        nextWord();
        continue;
      }
      if (r.step && !stepBegunSaid_) {
        sayStep(r.step->step, r.step->began);
        stepBegunSaid_ = true;
      }
      break;
    }
  }

  // The progress hook: the scale and the end are said; a new cell when the last line is old
  // enough, so that a quick engine's forty cells do not flood the reader.
  void progressChanged() {
    follow();
    const OperationProgress& p = kt_.progress;
    if (p.running && p.cells > 0 && kt_.clock.now() - lastProgress_ < kProgressJsonIntervalNs)
      return;
    sayProgress();
  }

  // The program idles: a progress line when the last is old enough.
  void idle() {
    const OperationProgress& p = kt_.progress;
    if (!p.running || p.paused != 0) return;
    if (kt_.clock.now() - lastProgress_ < kProgressJsonIntervalNs) return;
    follow();
    sayProgress();
  }

  void end(int exitCode) {
    follow();
    ordered_json j = event("end", kt_.clock.now());
    j["exit_code"] = exitCode;
    say(j);
  }

 private:
  ordered_json event(const char* name, std::int64_t at) const {
    ordered_json j;
    j["event"] = name;
    j["t"] = seconds(at - start_);
    return j;
  }

  void say(const ordered_json& j) {
    out_ << j.dump(-1, ' ', false, ordered_json::error_handler_t::replace) << '\n' << std::flush;
  }

  void nextWord() {
    ++word_;
    wordSaid_ = false;
    stepsSaid_ = 0;
    stepBegunSaid_ = false;
  }

  void sayRun() {
    ranSaid_ = true;
    ordered_json j = event("run", start_);
    j["$schema"] = kProgressSchemaUri;
    j["schema"] = kProgressSchemaVersion;
    j["version"] = KT7_VERSION;
    j["port"] = nullOr(kt_.record.port);
    j["device"] = nullOr(kt_.record.device);
    say(j);
  }

  void sayWord(const WordRecord& w) {
    wordSaid_ = true;
    ordered_json j = event("word", w.began);
    j["word"] = nullOr(w.word);
    j["action"] = w.action;
    say(j);
  }

  void sayStep(const ChipStep& step, std::int64_t began) {
    ordered_json j = event("step", began);
    j["step"] = stepKey(step.kind);
    j["range"] = {
        {"device_start", step.start}, {"device_end", step.end}, {"buffer_start", step.bufferStart}};
    say(j);
  }

  void sayStepEnd(const StepRecord& s) {
    ordered_json j = event("step_end", s.ended);
    j["step"] = stepKey(s.step.kind);
    j["result"] = resultText(s.result);
    j["failure"] = s.result == RecordResult::kOk ? ordered_json(nullptr) : nullOr(failureLine(kt_));
    j["duration_s"] = seconds(s.ended - s.began);
    j["bytes"] = s.bytes;
    say(j);
  }

  void sayWordEnd(const WordRecord& w) {
    ordered_json j = event("word_end", w.ended);
    j["word"] = nullOr(w.word);
    j["result"] = resultText(w.result);
    j["failure"] = nullOr(w.failure);
    j["duration_s"] = seconds(w.ended - w.began);
    say(j);
  }

  void sayProgress() {
    const OperationProgress& p = kt_.progress;
    if (p.paused != 0 || p.activity == nullptr || *p.activity == 0) return;
    const std::int64_t now = kt_.clock.now();
    const std::int64_t done = bytesDone(p);
    // Bytes done never go back within a step, whichever count the engine keeps.
    const std::int64_t shown = p.began == progressBegan_ ? std::max(done, lastDone_) : done;
    const std::int64_t elapsed = now - p.began;
    const std::int64_t rate = elapsed > 0 ? shown * kNsPerSecond / elapsed : 0;
    ordered_json j = event("progress", now);
    j["activity"] = p.activity;
    j["bytes_done"] = shown;
    j["bytes_total"] = p.bytes;
    j["rate"] = rate;
    if (shown >= p.bytes)
      j["eta_s"] = 0;
    else if (rate > 0)
      j["eta_s"] = (p.bytes - shown + rate - 1) / rate;
    else
      j["eta_s"] = nullptr;
    say(j);
    lastProgress_ = now;
    progressBegan_ = p.began;
    lastDone_ = shown;
  }

  Kt7& kt_;
  std::ostream& out_;
  std::int64_t start_;
  bool ranSaid_ = false;
  std::size_t word_ = 0;        // the word whose events come next
  bool wordSaid_ = false;       // its "word" has been said
  std::size_t stepsSaid_ = 0;   // its steps whose end has been said
  bool stepBegunSaid_ = false;  // the step under way has been said
  std::int64_t lastProgress_ = 0;
  std::int64_t progressBegan_ = -1;  // the engine of the last progress line
  std::int64_t lastDone_ = 0;
};

}  // namespace

void installProgressJson(Kt7& kt, std::ostream& out) {
  auto writer = std::make_shared<ProgressJson>(kt, out);
  kt.hooks.progress = [writer](Kt7&) { writer->progressChanged(); };
  kt.hooks.recordChanged = [writer](Kt7&) { writer->follow(); };
  kt.hooks.runEnded = [writer](Kt7&, int exitCode) { writer->end(exitCode); };
  // The clock outlives the instance: its idle hook looks only while the writer lives.
  std::weak_ptr<ProgressJson> idleWriter = writer;
  kt.clock.onIdle([idleWriter] {
    if (auto w = idleWriter.lock()) w->idle();
  });
}

}  // namespace kt7
