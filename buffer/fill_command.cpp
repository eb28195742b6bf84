#include <algorithm>
#include <cstring>

#include "buffer/buffer_commands.h"
#include "buffer/buffer_store.h"
#include "buffer/command_form.h"
#include "core/buffer_context.h"
#include "screen/screen.h"

namespace kt7 {
namespace {

constexpr CommandForm kFillForm = {
    " Fill up buffer data. ", "Start address = ", "End address   = ", "Fill up data  = ", 2, 20, 10,
};

}  // namespace

void fillCommand(BufferContext& kt, std::int32_t, std::int32_t) {
  std::int32_t start = 0;
  std::int32_t end = kt.store.BufferTop;
  std::int32_t value = 0;
  drawFormTitle(kt, kFillForm);
  if (!runCommandForm(kt, kFillForm, start, end, value)) return;
  showCursor(kt, 0);
  fillRange(kt, start, end, static_cast<std::uint8_t>(value));
  showCursor(kt, 1);
}

int fillRange(BufferContext& kt, std::int32_t start, std::int32_t end, std::uint8_t value) {
  const BufferStore& s = kt.store;
  for (std::int64_t p = start; p <= end;) {
    if (!isResident(kt, p) && makeResident(kt, static_cast<std::int32_t>(p)) != 0) return -1;
    std::int64_t last = std::min<std::int64_t>(s.WindowEnd, end);
    std::memset(windowForWrite(kt, p), value, static_cast<std::size_t>(last - p + 1));
    p = last + 1;
  }
  makeCurrentAddressResident(kt);
  return 0;
}

}  // namespace kt7
