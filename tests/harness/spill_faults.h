#pragma once
// Spill-file faults through the buffer store's file seam, for any context that holds the store.
#include "core/buffer_context.h"

namespace kt7::test {

// Once this many more transfers of that kind have gone through, every further one fails; -1
// never.
void failSpillTransfers(BufferContext& kt, int writesBeforeFault, int readsBeforeFault);

}  // namespace kt7::test
