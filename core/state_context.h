#pragma once
// AppState over the screen's context: the record the link and the buffer store share with every
// layer above them. Their contexts derive from it virtually, so that the program instance, which
// derives from both, holds one AppState.
#include "core/app_state.h"
#include "core/screen_context.h"
#include "platform/pc.h"

namespace kt7 {

struct StateContext : ScreenContext {
  explicit StateContext(platform::Pc& pc) : ScreenContext(pc.clock, pc.console, pc.speaker) {}

  AppState state;
};

}  // namespace kt7
