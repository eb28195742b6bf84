#pragma once
// The program's own command table: every entry wired to the subsystem that carries it out.
#include "core/commands.h"

namespace kt7 {

// The table a run puts in Kt7::hooks.commands.
const Commands& programCommands();

}  // namespace kt7
