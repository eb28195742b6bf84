#pragma once
// Spill-file faults through the buffer store's file seam, for any program instance.
#include "core/kt7.h"

namespace kt7::test {

// Once this many more transfers of that kind have gone through, every further one fails; -1
// never.
void failSpillTransfers(Kt7& kt, int writesBeforeFault, int readsBeforeFault);

}  // namespace kt7::test
