#pragma once
// The names of a chip step: the report's key ("blank check") and the screen's word
// ("BLANK CHECK"), so that the report, the progress lines, the hash lines and the trace agree.
#include "core/chip_step.h"

namespace kt7 {

const char* stepKey(ChipStepKind kind);
const char* stepWord(ChipStepKind kind);

}  // namespace kt7
