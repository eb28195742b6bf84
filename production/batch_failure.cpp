#include "production/batch_failure.h"

#include "core/kt7.h"

namespace kt7 {

void beginBatchWord(Kt7& kt) {
  kt.failure = {};
  kt.batchWordRunning = true;
}

void endBatchWord(Kt7& kt, bool unwound) {
  if (!kt.batchWordRunning) return;
  kt.batchWordRunning = false;
  // A failure the word got over (an upload refused while the set-up stood) is not why it stopped.
  if (unwound || kt.state.BatchMode == 0) kt.batchFailure = failureLine(kt);
}

std::string failureLine(const Kt7& kt) {
  const FailureNote& f = kt.failure;
  if (f.text.empty()) return "";
  switch (f.of) {
    case FailureOf::kOperation:
      return f.operation + " failed: " + f.text;
    case FailureOf::kLink:
      return f.text;
    case FailureOf::kWord:
      break;
  }
  return kt.lastBatchWord ? *kt.lastBatchWord + ": " + f.text : f.text;
}

}  // namespace kt7
