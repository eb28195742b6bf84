#pragma once
// The layout every chip operation shares in the menu panel: the title bar, the activity word,
// the progress scale and its bar, the transfer checksum and an engine's failure lines. The bar
// also keeps Kt7::progress up to date and tells the progress hook, for a report off the screen.
#include <cstdint>

#include "core/operation_progress.h"

namespace kt7 {

struct Kt7;

inline constexpr int kBarCells = 40;

// The title at row 2, column 4, on a bar from column 4 to 47.
void drawOperationTitle(Kt7& kt, const char* title);
// The engine's activity word ("WRITING", ...) at row 8, column 4, after 30 blanks from column 2.
void showActivity(Kt7& kt, const char* word);
// "0% ... 50% ... 100%" on row 9 and the scale line on row 10, for an engine that moves `bytes`
// chip bytes and draws a bar cell for every `bytesPerCell` of them.
void drawProgressScale(Kt7& kt, std::int64_t bytes, std::int64_t bytesPerCell);
// Bar cell k (from 0) on row 11, column 3 + k.
void drawBarCell(Kt7& kt, int k);
// The progress of an engine without a bar (the blank check), over `bytes` chip bytes, for a
// report off the screen: its start now, its end at endProgress.
void beginBarlessProgress(Kt7& kt, const char* activity, std::int64_t bytes);
// `count` more data bytes went over the line (not counted for an engine run inside another).
inline void countMoved(OperationProgress& p, std::int64_t count) {
  if (p.paused == 0) p.moved += count;
}
// The engine that drew the scale has ended with `result`; nothing when none is running.
void endProgress(Kt7& kt, int result);

// While it lives, the scale and cells of an engine run inside another (the byte-by-byte
// fallback of a block-sum verify) are drawn but not reported: the outer engine's progress stands.
class NestedProgress {
 public:
  explicit NestedProgress(Kt7& kt);
  ~NestedProgress();
  NestedProgress(const NestedProgress&) = delete;
  NestedProgress& operator=(const NestedProgress&) = delete;

 private:
  Kt7& kt_;
};
// CheckSum as four hexadecimal digits at row 10, column 70.
void showTransferSum(Kt7& kt);
// The failure of `operation` ("VERIFY"): `first` at row 13 and `second` at row 14, column 4, noted
// for a report off the screen, three beeps and a key. Returns -1.
int engineFailure(Kt7& kt, const char* operation, const char* first, const char* second);

}  // namespace kt7
