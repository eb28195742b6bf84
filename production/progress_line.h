#pragma once
// The progress line of a run without a screen, on standard error while a chip operation runs:
// "kt7: WRITING 45% 11520 bytes/s 0:32 left", every few seconds and once at the end.
#include <cstdint>
#include <functional>
#include <iosfwd>
#include <string>

namespace kt7 {

struct Kt7;
struct OperationProgress;

// The time between two lines of one operation, in the program's clock (virtual time in tests).
inline constexpr std::int64_t kProgressIntervalNs = 5'000'000'000;

// The line for `p` at clock time `now`: the activity word, the percentage, the bytes per second
// so far and the time left at that rate ("stopped" once an engine has failed).
std::string progressLine(const OperationProgress& p, std::int64_t now);
// The progress hook that writes those lines to `out`.
std::function<void(Kt7&)> progressReporter(std::ostream& out);

}  // namespace kt7
