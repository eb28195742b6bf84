/*
 * Puts the outcome of a repeated read into words on the error stream, from the figures gathered in
 * ReadStability, which it only reads. The counts come first, then the unstable addresses, the bits
 * that did not settle, and the ranges where only the sums disagreed. Each of those three lists has
 * its own limit of kShownUnstable entries.
 */
#include "ops/read_repeat_summary.h"

#include <cstdio>
#include <string>

#include "core/kt7.h"

namespace kt7 {
namespace {

// Pads to six digits, so 0x1F0 gives 0001F0; a larger value gets wider and is not cut.
std::string hex6(std::int64_t v) {
  char text[16];
  std::snprintf(text, sizeof text, "%06X", static_cast<unsigned>(v));
  return text;
}

}  // namespace

void printRepeatSummary(Kt7& kt, std::int64_t start, std::int64_t end, const ReadStability& found,
                        bool complete) {
  std::ostream& err = kt.pc.err;
  auto plural = [](std::int64_t n) { return n == 1 ? "" : "s"; };
  err << "kt7: READ " << hex6(start) << '-' << hex6(end) << " repeated " << found.repeat
      << " times where unstable: " << found.sumsAsked << " sum" << plural(found.sumsAsked)
      << " asked, " << found.piecesRead << " piece" << plural(found.piecesRead) << " of "
      << found.pieceBytes << " bytes read again, " << found.readings << " reading"
      << plural(found.readings) << " (" << found.bytesRead << " bytes)";
  if (!found.sums) err << " (no block sums: every piece read again)";
  // The pieces of these ranges are counted in piecesRead too.
  if (found.wholeRanges != 0)
    err << ", " << found.wholeRanges << " range" << (found.wholeRanges == 1 ? "" : "s")
        << " read again whole";
  err << '\n';
  // The figures then cover only what was done before the failure.
  if (!complete) err << "kt7:   the repeated read stopped at a failure\n";
  err << "kt7:   " << found.unstable.size() << " unstable byte"
      << (found.unstable.size() == 1 ? "" : "s") << ", " << found.unstableBitCount
      << " unstable bit" << (found.unstableBitCount == 1 ? "" : "s");
  for (std::size_t i = 0; i < found.unstable.size() && i < kShownUnstable; ++i)
    err << (i == 0 ? ": " : " ") << hex6(found.unstable[i].deviceAddress);
  if (found.unstable.size() > kShownUnstable)
    err << " ... and " << found.unstable.size() - kShownUnstable << " more";
  err << '\n';
  // Counts bits, not bytes: a byte with unsettledBits 0x05 takes two entries, for bits 0 and 2.
  std::size_t shown = 0;
  for (const UnstableByte& u : found.unstable) {
    for (int bit = 0; bit < 8 && shown < kShownUnstable; ++bit) {
      if ((u.unsettledBits & (1u << bit)) == 0) continue;
      // Readings 01, 00, 01 give "2 of 3" for bit 0.
      std::size_t ones = 0;
      for (std::uint8_t r : u.readings) ones += (r >> bit) & 1;
      err << "kt7:   bit " << bit << " of " << hex6(u.deviceAddress) << " did not settle: " << ones
          << " of " << u.readings.size() << " readings were 1\n";
      ++shown;
    }
  }
  // An entry can be a whole range, longer than pieceBytes.
  if (!found.quiet.empty()) {
    err << "kt7:   " << found.quiet.size() << " piece" << (found.quiet.size() == 1 ? "" : "s")
        << " whose sums varied while every reading agreed:";
    for (std::size_t i = 0; i < found.quiet.size() && i < kShownUnstable; ++i)
      err << ' ' << hex6(found.quiet[i].deviceStart) << '-' << hex6(found.quiet[i].deviceEnd);
    err << '\n';
  }
}

void printUnstableHint(Kt7& kt, std::int64_t start, std::int64_t end) {
  kt.pc.err << "kt7: the chip reads differently each time at " << hex6(start) << '-' << hex6(end)
            << ": try --read-repeat=N\n";
}

}  // namespace kt7
