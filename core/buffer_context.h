#pragma once
// What the buffer store and the buffer commands (buffer/) are handed instead of the whole
// program instance: the link's context below it (the screen, the environment for the spill
// file's directory), the store's record, and the error output for the text the move's failure
// leaves there.
#include <iosfwd>

#include "core/buffer_store_state.h"
#include "core/link_context.h"

namespace kt7 {

struct BufferContext : LinkContext {
  explicit BufferContext(platform::Pc& pc) : LinkContext(pc), err(pc.err) {}

  BufferStore store;
  std::ostream& err;  // standard error (platform::Pc::err)
};

}  // namespace kt7
