#pragma once
// What the buffer store and the buffer commands (buffer/) are handed instead of the whole
// program instance: AppState and the screen (StateContext), the store's memory and spill file,
// and the error output for the text the move's failure leaves there.
#include <iosfwd>

#include "core/buffer_store_state.h"
#include "core/state_context.h"

namespace kt7 {

struct BufferContext : virtual StateContext {
  explicit BufferContext(platform::Pc& pc) : StateContext(pc), err(pc.err) {}

  BufferStore store;
  std::ostream& err;  // standard error (platform::Pc::err)
};

}  // namespace kt7
