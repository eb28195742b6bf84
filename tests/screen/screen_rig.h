#pragma once
// The screen toolkit's context on a test's platform (virtual clock, scripted keys, recording
// speaker) with no serial line. ScreenRig holds only that context, so that a test of screen/
// does not compile if the layer reaches beyond it; the main loop's tests take ScreenRigOn<Kt7>.
#include <string>
#include <type_traits>

#include "core/screen_context.h"
#include "harness/test_pc.h"

namespace kt7::test {

template <class Context>
struct ScreenRigOn {
  TestPc pc;
  Context kt = makeContext(pc);
  platform::VirtualClock& clock = pc.clock;
  platform::ScriptedInput& script = pc.keys;
  platform::Console& console = pc.console;
  platform::RecordingSpeaker& speaker = pc.speaker;

  ScreenRigOn() { console.clear(); }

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

 private:
  static Context makeContext(TestPc& on) {
    if constexpr (std::is_constructible_v<Context, platform::Pc&>)
      return Context(on.pc);
    else
      return Context(on.clock, on.console, on.speaker);
  }
};

using ScreenRig = ScreenRigOn<ScreenContext>;

}  // namespace kt7::test
