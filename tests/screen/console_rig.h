#pragma once
// A program instance over a virtual clock, a console fed by a key script and a speaker that
// records its tones: enough for the screen toolkit and the main loop, no serial line.
#include <sstream>
#include <string>

#include "app/kt7.h"
#include "platform/console.h"
#include "platform/pc.h"
#include "platform/scripted_input.h"
#include "platform/speaker.h"
#include "platform/virtual_clock.h"

namespace kt7::testing {

struct ConsoleRig {
  platform::VirtualClock clock;
  platform::ScriptedInput script{clock};
  platform::Console console{script};
  platform::RecordingSpeaker speaker{clock};
  std::ostringstream out, err;
  platform::Pc pc{clock, console, speaker, out, err, {}, {}};
  Kt7 kt{pc};

  ConsoleRig() { console.clear(); }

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

}  // namespace kt7::testing
