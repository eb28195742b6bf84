#pragma once
// A program instance on a test's platform (virtual clock, scripted keys, recording speaker) with
// no serial line: enough for the screen toolkit, the main screen and the main loop.
#include <string>

#include "core/kt7.h"
#include "harness/test_pc.h"

namespace kt7::test {

struct ScreenRig {
  TestPc pc;
  Kt7 kt{pc.pc};
  platform::VirtualClock& clock = pc.clock;
  platform::ScriptedInput& script = pc.keys;
  platform::Console& console = pc.console;
  platform::RecordingSpeaker& speaker = pc.speaker;

  ScreenRig() { console.clear(); }

  // The characters of `count` cells from (row, col), code page 437 shown as UTF-8.
  std::string text(int row, int col, int count) const { return console.text(row, col, count); }
  const platform::Cell& cell(int row, int col) const { return console.at(row, col); }
  // True when every one of `count` cells from (row, col) has attribute `attr`.
  bool attrs(int row, int col, int count, std::uint8_t attr) const {
    for (int c = col; c < col + count; ++c)
      if (console.at(row, c).attr != attr) return false;
    return true;
  }
  // Writes the characters of `s` into cells from (row, col), keeping their attributes.
  void fill(int row, int col, const std::string& s) {
    for (std::size_t i = 0; i < s.size(); ++i)
      console.at(row, col + static_cast<int>(i)).ch = static_cast<std::uint8_t>(s[i]);
  }
};

}  // namespace kt7::test
