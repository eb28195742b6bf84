#include <algorithm>
#include <cstring>
#include <utility>

#include "buffer/buffer_commands.h"
#include "buffer/buffer_store.h"
#include "buffer/command_form.h"
#include "core/buffer_context.h"
#include "screen/screen.h"

namespace kt7 {
namespace {

// Exchanges the bytes of `pairs` pairs, eight bytes at a time where it can.
void swapBytePairs(std::uint8_t* bytes, std::int64_t pairs) {
  constexpr std::uint64_t kEven = 0x00FF00FF00FF00FFull;
  std::int64_t i = 0;
  for (; i + 4 <= pairs; i += 4) {
    std::uint64_t word;
    std::memcpy(&word, bytes + 2 * i, sizeof word);
    word = (word & kEven) << 8 | (word >> 8 & kEven);
    std::memcpy(bytes + 2 * i, &word, sizeof word);
  }
  for (; i < pairs; ++i) std::swap(bytes[2 * i], bytes[2 * i + 1]);
}

constexpr CommandForm kSwapForm = {
    " Swap even and odd data in buffer. ",
    "Start address = ",
    "End address   = ",
    nullptr,
    0,
    20,
    8,
};

}  // namespace

void swapCommand(BufferContext& kt, bool batch, std::int32_t batchStart, std::int32_t batchEnd) {
  std::int32_t start = batch ? batchStart : 0;
  std::int32_t end = batch ? batchEnd : kt.store.BufferTop;
  std::int32_t unused = 0;
  drawFormTitle(kt, kSwapForm);
  if (batch) {
    // Unattended: the range is shown and swapped as it stands, a reversed one swapping nothing.
    drawFormRange(kt, kSwapForm, start, end);
  } else if (!runCommandForm(kt, kSwapForm, start, end, unused)) {
    return;
  }
  showCursor(kt, 0);
  swapPairs(kt, start, end);
  showCursor(kt, 1);
}

int swapPairs(BufferContext& kt, std::int32_t start, std::int32_t end) {
  const BufferStore& s = kt.store;
  // Windows start at even addresses, so a pair never straddles two of them.
  for (std::int64_t p = start + std::int64_t{start & 1}; p + 1 <= end;) {
    if (!isResident(kt, p) && makeResident(kt, static_cast<std::int32_t>(p)) != 0) return -1;
    std::int64_t last = std::min<std::int64_t>(s.WindowEnd, end);
    std::int64_t pairs = (last - p + 1) / 2;
    swapBytePairs(windowForWrite(kt, p), pairs);
    p += 2 * pairs;
  }
  makeCurrentAddressResident(kt);
  return 0;
}

}  // namespace kt7
