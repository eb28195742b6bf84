#pragma once
// AppState and the environment over the screen's context: what the link and the buffer store
// share with every layer above them. Their contexts derive from it virtually, so that the
// program instance, which derives from both, holds one AppState.
#include <functional>
#include <optional>
#include <string>

#include "core/app_state.h"
#include "core/screen_context.h"
#include "platform/pc.h"

namespace kt7 {

struct StateContext : ScreenContext {
  explicit StateContext(platform::Pc& pc)
      : ScreenContext(pc.clock, pc.console, pc.speaker), env(pc.env), verbose(pc.verbose) {}

  AppState state;
  // The environment (platform::Pc::env): TMP and TMPDIR for the spill file, KT7_SILENCE.
  const std::function<std::optional<std::string>(const std::string& name)>& env;
  // Where -v says what the program is doing (platform::Pc::verbose); nullptr without it.
  std::ostream* verbose;
};

}  // namespace kt7
