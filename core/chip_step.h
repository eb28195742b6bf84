#pragma once
// One chip engine run by an operation flow, as the hooks around it are told of it.
#include <cstdint>

namespace kt7 {

enum class ChipStepKind { kBlankCheck, kWrite, kVerify, kRead, kErase, kProtect };

struct ChipStep {
  ChipStepKind kind = ChipStepKind::kWrite;
  std::int32_t start = 0;  // ROM addresses
  std::int32_t end = 0;
  std::int32_t bufferStart = 0;  // buffer address of ROM address start (no buffer: 0)
};

}  // namespace kt7
