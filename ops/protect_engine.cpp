// Sector protection and unprotection, with the programmer's events on the bar: one cell per
// sector done in either mode, since neither mode knows its count of steps in advance.
#include "core/kt7.h"
#include "core/protocol_words.h"
#include "ops/blank_erase_protect_engines.h"
#include "ops/event_operation.h"
#include "ops/range_command.h"

namespace kt7 {

int protectEngine(Kt7& kt, std::int32_t start, std::int32_t end) {
  const DeviceState& s = kt.device;
  const bool protect = s.SectorProtectMode == 1;
  const RangeCommand cmd =
      rangeCommand(protect ? protocol::kProtect : protocol::kUnprotect, start, end);
  const EventOperation op = {
      .operation = "PROTECT",
      .activity = "EXECUTING",
      .blankCells = 45,
      .command = cmd.text,
      .firstHalfAtStart = !protect,
      .secondHalfAtEnd = s.DeviceTypeCode >= 0xB5 && s.DeviceTypeCode <= 0xB9,
      .step = 0.0f,
      .bytes = std::int64_t{end} - start + 1,
  };
  return runEventOperation(kt, op);
}

}  // namespace kt7
