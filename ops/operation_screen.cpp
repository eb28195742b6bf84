#include "ops/operation_screen.h"

#include <cstring>

#include "core/kt7.h"
#include "platform/console/attributes.h"
#include "screen/failure_note.h"
#include "screen/screen.h"

namespace kt7 {

void drawOperationTitle(Kt7& kt, const char* title) {
  setTextPosition(kt, 2, 4);
  print(kt, "%s", title);
  paintSpan(kt, 2, 4, 44, platform::kFrameAttr, true);
}

namespace {

void tellProgress(Kt7& kt) {
  if (kt.hooks.progress) kt.hooks.progress(kt);
}

// An engine's progress begins (not for one run inside another).
void startProgress(Kt7& kt, std::int64_t bytes, std::int64_t bytesPerCell, bool barred) {
  OperationProgress& p = kt.progress;
  if (p.paused != 0) return;
  p.bytes = bytes;
  p.bytesPerCell = bytesPerCell;
  p.cells = 0;
  p.moved = 0;
  p.barred = barred;
  p.began = kt.clock.now();
  p.running = true;
  p.result = 0;
  tellProgress(kt);
}

}  // namespace

void showActivity(Kt7& kt, const char* word) {
  if (kt.progress.paused == 0) kt.progress.activity = word;
  setTextPosition(kt, 8, 2);
  print(kt, "%30s", "");
  setTextPosition(kt, 8, 4);
  print(kt, "%s", word);
}

void drawProgressScale(Kt7& kt, std::int64_t bytes, std::int64_t bytesPerCell) {
  writeText(kt, 9, 3, "0%                50%                 100% ", 43, platform::kTextAttr);
  // Code page 437: a corner, a tee in the middle, a corner, joined by horizontal lines.
  char scale[kBarCells];
  std::memset(scale, 0xC4, sizeof scale);
  scale[0] = static_cast<char>(0xC0);
  scale[kBarCells / 2 - 1] = static_cast<char>(0xC1);
  scale[kBarCells - 1] = static_cast<char>(0xD9);
  writeText(kt, 10, 3, scale, kBarCells, platform::kTextAttr);
  startProgress(kt, bytes, bytesPerCell, true);
}

void beginBarlessProgress(Kt7& kt, const char* activity, std::int64_t bytes) {
  if (kt.progress.paused == 0) kt.progress.activity = activity;
  startProgress(kt, bytes, bytes, false);
}

void drawBarCell(Kt7& kt, int k) {
  setTextPosition(kt, 11, 3 + k);
  print(kt, "%c", 0xDB);
  OperationProgress& p = kt.progress;
  // A bar drawn again after a fallback repeats cells it had.
  if (p.paused != 0 || !p.running || k + 1 <= p.cells) return;
  p.cells = k + 1;
  tellProgress(kt);
}

void endProgress(Kt7& kt, int result) {
  OperationProgress& p = kt.progress;
  if (!p.running) return;
  p.running = false;
  p.result = result;
  tellProgress(kt);
}

NestedProgress::NestedProgress(Kt7& kt) : kt_(kt) {
  ++kt_.progress.paused;
}

NestedProgress::~NestedProgress() {
  --kt_.progress.paused;
}

void showTransferSum(Kt7& kt) {
  setTextPosition(kt, 10, 70);
  print(kt, "%04X", kt.link.CheckSum);
}

int engineFailureAt(Kt7& kt, int row, const char* operation, const char* first,
                    const char* second) {
  setTextPosition(kt, row, 4);
  print(kt, "%s", first);
  setTextPosition(kt, row + 1, 4);
  print(kt, "%s", second);
  noteOperationFailure(kt, operation, {first});
  tripleBeep(kt);
  readChar(kt);
  return -1;
}

}  // namespace kt7
