#include "production/step_names.h"

namespace kt7 {
namespace {

struct StepNames {
  const char* key;
  const char* word;
};

StepNames namesOf(ChipStepKind kind) {
  switch (kind) {
    case ChipStepKind::blankCheck:
      return {"blank check", "BLANK CHECK"};
    case ChipStepKind::write:
      return {"write", "WRITE"};
    case ChipStepKind::verify:
      return {"verify", "VERIFY"};
    case ChipStepKind::read:
      return {"read", "READ"};
    case ChipStepKind::erase:
      return {"erase", "ERASE"};
    case ChipStepKind::protect:
      return {"protect", "PROTECT"};
  }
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
