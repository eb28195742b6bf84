#pragma once
// What the screen toolkit (screen/) is handed instead of the whole program instance: the
// console it draws on and reads keys from, the speaker, the ticks its beeps wait on, its own
// state and the failure it noted last. The program instance derives from it, so a Kt7& is a
// ScreenContext& wherever a screen routine is called.
#include "core/failure_note.h"
#include "core/screen_state.h"
#include "core/ticks.h"
#include "platform/console/console.h"
#include "platform/console/speaker.h"

namespace kt7 {

struct ScreenContext : TickContext {
  ScreenContext(platform::Clock& instanceClock, platform::Console& instanceConsole,
                platform::Speaker& instanceSpeaker)
      : TickContext(instanceClock), console(instanceConsole), speaker(instanceSpeaker) {}

  platform::Console& console;
  platform::Speaker& speaker;
  ScreenState screen;
  // The failure the screen showed last (screen/failure_note.h notes it).
  FailureNote failure;
};

}  // namespace kt7
