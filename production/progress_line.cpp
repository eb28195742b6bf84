#include "production/progress_line.h"

#include <algorithm>
#include <cstdio>
#include <ostream>

#include "core/kt7.h"
#include "core/operation_progress.h"

namespace kt7 {
namespace {

constexpr std::int64_t kNsPerSecond = 1'000'000'000;

// The data bytes that went over the line, where the engine moves any (the bar's cells lag
// behind them), else those behind the cells drawn; all of them once the engine has ended well.
std::int64_t bytesDone(const OperationProgress& p) {
  if (!p.running && p.result == 0) return p.bytes;
  if (p.moved > 0) return std::min(p.bytes, p.moved);
  return std::min(p.bytes, p.cells * p.bytesPerCell);
}

std::string duration(std::int64_t seconds) {
  char text[32];
  if (seconds >= 3600)
    std::snprintf(text, sizeof text, "%lld:%02lld:%02lld", static_cast<long long>(seconds / 3600),
                  static_cast<long long>(seconds / 60 % 60), static_cast<long long>(seconds % 60));
  else
    std::snprintf(text, sizeof text, "%lld:%02lld", static_cast<long long>(seconds / 60),
                  static_cast<long long>(seconds % 60));
  return text;
}

}  // namespace

std::string progressLine(const OperationProgress& p, std::int64_t now) {
  const std::int64_t done = bytesDone(p);
  const std::int64_t elapsed = now - p.began;
  const std::int64_t percent = p.bytes > 0 ? done * 100 / p.bytes : 100;
  const std::int64_t rate = elapsed > 0 ? done * kNsPerSecond / elapsed : 0;
  std::string left;
  if (!p.running && p.result != 0)
    left = "stopped";
  else if (done >= p.bytes)
    left = duration(0) + " left";
  else if (rate > 0)
    left = duration((p.bytes - done + rate - 1) / rate) + " left";
  else
    left = "-:-- left";  // nothing done yet to measure a rate by
  char text[160];
  std::snprintf(text, sizeof text, "kt7: %s %lld%% %lld bytes/s %s", p.activity,
                static_cast<long long>(percent), static_cast<long long>(rate), left.c_str());
  return text;
}

std::function<void(Kt7&)> progressReporter(std::ostream& out) {
  return [&out, last = std::int64_t{0}](Kt7& kt) mutable {
    const OperationProgress& p = kt.progress;
    const std::int64_t now = kt.clock.now();
    // The scale just drawn: the first line comes an interval later. An engine without a bar has
    // no cells to come: its start is said at once.
    if (p.running && p.cells == 0) {
      last = now;
      if (p.barred) return;
      out << progressLine(p, now) << '\n' << std::flush;
      return;
    }
    if (p.running && now - last < kProgressIntervalNs) return;
    out << progressLine(p, now) << '\n' << std::flush;
    last = now;
  };
}

}  // namespace kt7
