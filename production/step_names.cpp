/*
 * Both lookups read one switch, which keeps a step's key and word side by side.
 */
#include "production/step_names.h"

namespace kt7 {
namespace {

struct StepNames {
  const char* key;
  const char* word;
};

StepNames namesOf(ChipStepKind kind) {
  switch (kind) {
    case ChipStepKind::kBlankCheck:
      return {"blank check", "BLANK CHECK"};
    case ChipStepKind::kWrite:
      return {"write", "WRITE"};
    case ChipStepKind::kVerify:
      return {"verify", "VERIFY"};
    case ChipStepKind::kRead:
      return {"read", "READ"};
    case ChipStepKind::kErase:
      return {"erase", "ERASE"};
    case ChipStepKind::kProtect:
      return {"protect", "PROTECT"};
  }
  // Reached for a value the switch does not list; empty strings, not null, let stepText build a
  // std::string from the result.
  return {"", ""};
}

}  // namespace

const char* stepKey(ChipStepKind kind) {
  return namesOf(kind).key;
}
const char* stepWord(ChipStepKind kind) {
  return namesOf(kind).word;
}

}  // namespace kt7
