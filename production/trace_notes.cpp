/*
 * Hooks notes into the trace by replacing three callbacks with wrappers that hold the earlier
 * ones. Installing twice would stack the wrappers and note each step twice.
 */
#include "production/trace_notes.h"

#include "production/step_names.h"

#include <cstdio>
#include <memory>
#include <string>

#include "core/kt7.h"

namespace kt7 {
namespace {

std::string stepText(const ChipStep& step) {
  char range[64];
  std::snprintf(range, sizeof range, " %06X-%06X buffer %06X", static_cast<unsigned>(step.start),
                static_cast<unsigned>(step.end), static_cast<unsigned>(step.bufferStart));
  return std::string(stepWord(step.kind)) + range;
}

}  // namespace

void installTraceNotes(Kt7& kt) {
  if (!kt.pc.traceNote) return;
  auto before = kt.hooks.beforeStep;
  kt.hooks.beforeStep = [before](Kt7& k, const ChipStep& step) {
    // The earlier hook decides first, so the note can tell a refusal (not 0) from a start; its
    // answer is passed on unchanged.
    const int refused = before ? before(k, step) : 0;
    k.pc.traceNote(stepText(step) + (refused ? ": refused before it began" : ": begins"));
    return refused;
  };
  auto after = kt.hooks.afterStep;
  kt.hooks.afterStep = [after](Kt7& k, const ChipStep& step, int result) {
    if (after) after(k, step, result);
    k.pc.traceNote(stepText(step) + (result == 0 ? ": ended well" : ": failed"));
  };
  // The words begun, told once each.
  auto changed = kt.hooks.recordChanged;
  // Counts the words already noted. It is shared because copies of a std::function copy their
  // captures, and separate counts would repeat words.
  auto told = std::make_shared<std::size_t>(0);
  kt.hooks.recordChanged = [changed, told](Kt7& k) {
    if (changed) changed(k);
    for (; *told < k.record.words.size(); ++*told) {
      const WordRecord& w = k.record.words[*told];
      k.pc.traceNote("word " + (w.word.empty() ? std::string("(from the menu)") : w.word) + ": " +
                     w.action);
    }
  };
}

}  // namespace kt7
