/*
 * Draws the whole 80 by 25 screen afresh from a StationView, keeping no state of its own between
 * calls. The screen is cleared first, then each of three panels gets its frame before its text:
 * the last verdict, the counters, and the next action. The view's job and tally pointers are
 * dereferenced at once, so both must be set.
 */
#include "production/station_screen.h"

#include <cstdio>
#include <cstring>

#include "core/kt7.h"
#include "platform/console/attributes.h"
#include "production/job_file.h"
#include "screen/main_screen.h"
#include "screen/screen.h"

namespace kt7 {
namespace {

constexpr char kBlock = static_cast<char>(0xDB);

// Five rows of five cells for each letter of the verdicts.
struct Glyph {
  char letter;
  const char* rows[5];
};
// Only the letters of PASS and FAIL are here. Each row must have five characters, because bigWord
// reads all five without looking for an end.
constexpr Glyph kGlyphs[] = {
    {'P', {"#### ", "#   #", "#### ", "#    ", "#    "}},
    {'A', {" ### ", "#   #", "#####", "#   #", "#   #"}},
    {'S', {" ####", "#    ", " ### ", "    #", "#### "}},
    {'F', {"#####", "#    ", "#### ", "#    ", "#    "}},
    {'I', {" ### ", "  #  ", "  #  ", "  #  ", " ### "}},
    {'L', {"#    ", "#    ", "#    ", "#    ", "#####"}},
};

void bigWord(Kt7& kt, int row, int col, const char* word, std::uint8_t attr) {
  // Letters are five cells wide and start seven columns apart. PASS from column 4 therefore ends
  // in column 29, short of the chip details at column 36. A letter without a glyph still takes its
  // place, as a gap.
  for (; *word != 0; ++word, col += 7) {
    const Glyph* glyph = nullptr;
    for (const Glyph& g : kGlyphs)
      if (g.letter == *word) glyph = &g;
    if (glyph == nullptr) continue;
    for (int r = 0; r < 5; ++r) {
      char cells[6];
      for (int c = 0; c < 5; ++c) cells[c] = glyph->rows[r][c] == '#' ? kBlock : ' ';
      cells[5] = 0;
      writeText(kt, row + r, col, cells, 5, attr);
    }
  }
}

void line(Kt7& kt, int row, int col, int width, const std::string& text, std::uint8_t attr) {
  // Cut and then padded to exactly `width`, so that text cannot run over the frame and the colour
  // fills the whole field.
  std::string padded = text.substr(0, static_cast<std::size_t>(width));
  padded.resize(static_cast<std::size_t>(width), ' ');
  writeText(kt, row, col, padded.c_str(), width, attr);
}

std::string labelled(const char* label, const std::string& value) {
  char text[96];
  // The label is padded to 16 columns so that the values line up beneath each other. A longer
  // label pushes its value right, and the whole is cut at 95 characters.
  std::snprintf(text, sizeof text, "%-16s%s", label, value.c_str());
  return text;
}

}  // namespace

std::string insertPrompt(int chip, int of) {
  return "Insert chip " + std::to_string(chip) + (of > 0 ? " of " + std::to_string(of) : "") +
         ", then press Enter";
}

void drawStationScreen(Kt7& kt, const StationView& v) {
  const Job& job = *v.job;
  const StationTally& t = *v.tally;
  showCursor(kt, 0);
  clearWindow(kt, 1, 1, 25, 80, platform::kTextAttr);
  drawTitledFrame(kt, 1, 1, 10, 80, " STATION ");
  line(kt, 2, 3, 76,
       "Job " + job.name + "  (SHA-256 " + job.sha256.substr(0, 12) + ")  " + job.part,
       platform::kTextAttr);
  line(kt, 8, 36, 43, "Station " + v.station, platform::kTextAttr);
  line(kt, 9, 36, 43, "Operator " + v.operatorName, platform::kTextAttr);
  // back() on an empty vector is undefined, so the time before the first chip needs its own
  // branch.
  if (t.chips.empty()) {
    line(kt, 5, 4, 74, "No chip yet.", platform::kTextAttr);
  } else {
    const ChipOutcome& last = t.chips.back();
    const bool passed = last.passed;
    bigWord(kt, 3, 4, passed ? "PASS" : "FAIL", passed ? platform::kPassAttr : platform::kFailAttr);
    line(kt, 4, 36, 43, "Chip " + std::to_string(last.number), platform::kBrightAttr);
    if (last.serial)
      line(kt, 5, 36, 43, "Serial " + std::to_string(*last.serial), platform::kBrightAttr);
    if (!passed) {
      line(kt, 6, 36, 43, last.reason, platform::kFailAttr);
      line(kt, 7, 36, 43, last.failure.substr(0, 43), platform::kFailAttr);
    }
  }

  drawTitledFrame(kt, 11, 1, 21, 80, " COUNTERS ");
  int row = 12;
  line(kt, row++, 4, 36, labelled("Passed", std::to_string(t.passed)), platform::kBrightAttr);
  line(kt, row++, 4, 36, labelled("Failed", std::to_string(t.failed())), platform::kBrightAttr);
  // Reasons start at row 14 and stop at row 20, since row 21 is the frame's bottom line. That
  // leaves room for seven, in the map's alphabetical order; further ones are not drawn but still
  // count in the Failed line.
  for (const auto& [reason, n] : t.failedBy) {
    if (row > 20) break;
    line(kt, row++, 4, 36, labelled(("  " + reason).c_str(), std::to_string(n)),
         platform::kTextAttr);
  }
  std::string target = "-";
  if (job.target > 0) {
    // Passed chips count towards the target, not tried ones: with a target of 50 and 47 passed
    // this shows "50 (3 to go)". Going past the target shows 0, not a negative number.
    const int left = job.target - t.passed;
    target = std::to_string(job.target) + " (" + std::to_string(left > 0 ? left : 0) + " to go)";
  }
  line(kt, 12, 42, 37, labelled("Yield", yieldText(t)), platform::kBrightAttr);
  line(kt, 13, 42, 37, labelled("Chips/hour", chipsPerHourText(t, v.nowNs)), platform::kTextAttr);
  line(kt, 14, 42, 37, labelled("Elapsed", elapsedText(t, v.nowNs)), platform::kTextAttr);
  line(kt, 15, 42, 37, labelled("Target", target), platform::kTextAttr);
  line(kt, 16, 42, 37, labelled("Last serial", t.lastSerial ? std::to_string(*t.lastSerial) : "-"),
       platform::kTextAttr);
  line(kt, 17, 42, 37, labelled("Tried", std::to_string(t.tried())), platform::kTextAttr);

  // The heading tests endedBy before lineNotice, as the branches below do; the two orders must
  // stay alike or the heading would not match its text.
  drawTitledFrame(kt, 22, 1, 25, 80,
                  !v.endedBy.empty() ? " END " : (v.lineNotice.empty() ? " NEXT " : " LINE "));
  if (!v.endedBy.empty()) {
    line(kt, 23, 4, 74, "Station run ended: " + v.endedBy, platform::kPromptAttr);
    line(kt, 24, 4, 74, "Press any key", platform::kTextAttr);
  } else if (!v.lineNotice.empty()) {
    line(kt, 23, 4, 74, v.lineNotice, platform::kFailAttr);
    std::string chip = "chip " + std::to_string(v.nextChip);
    if (v.ofChips > 0) chip += " of " + std::to_string(v.ofChips);
    line(kt, 24, 4, 74, "Connect it again, then press Enter for " + chip + "; Esc ends the run",
         platform::kTextAttr);
  } else {
    line(kt, 23, 4, 74, insertPrompt(v.nextChip, v.ofChips), platform::kPromptAttr);
    line(kt, 24, 4, 74, "Esc ends the station run", platform::kTextAttr);
  }
}

}  // namespace kt7
