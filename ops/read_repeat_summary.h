#pragma once
// The repeated read's account on standard error: the work it took and where the chip was
// unstable.
#include <cstdint>

#include "core/read_stability.h"

namespace kt7 {

struct Kt7;

// The addresses standard error names of each kind; the report has them all.
inline constexpr std::size_t kShownUnstable = 20;

// `complete` false: the repeated read stopped at a failure of the line or the store.
void printRepeatSummary(Kt7& kt, std::int64_t start, std::int64_t end, const ReadStability& found,
                        bool complete);

// One line after a read check failed on a block whose sums the programmer itself gave
// differently each time.
void printUnstableHint(Kt7& kt, std::int64_t start, std::int64_t end);

}  // namespace kt7
