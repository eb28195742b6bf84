// The erase: the whole chip, every sector touching the range, or the range as sent, by what the
// device can do, with the programmer's events on the bar.
#include "core/kt7.h"
#include "core/protocol_words.h"
#include "ops/blank_erase_protect_engines.h"
#include "ops/event_operation.h"
#include "ops/operation_screen.h"
#include "ops/range_command.h"

namespace kt7 {
namespace {

bool typeIn(int type, int low, int high) {
  return type >= low && type <= high;
}

// "c" for the whole device, "s" for a range, on the devices that erase by sectors; the others
// erase the range as sent.
const char* eraseSuffix(const DeviceState& s, std::int32_t start, std::int32_t end) {
  const int type = s.DeviceTypeCode;
  if (!typeIn(type, 0xBA, 0xBF) && !typeIn(type, 0xE7, 0xEF)) return "";
  return start == 0 && end == s.DeviceEnd ? protocol::kEraseChip : protocol::kEraseSectors;
}

}  // namespace

int eraseEngine(Kt7& kt, std::int32_t start, std::int32_t end) {
  const char* suffix = eraseSuffix(kt.device, start, end);
  const bool sectors = suffix == protocol::kEraseSectors;
  if (sectors && kt.device.SectorCount == 0) kt.device.SectorCount = 1;
  // The devices that report no steps of their own are shown half done at once and whole at the
  // end.
  const bool halves = typeIn(kt.device.DeviceTypeCode, 0xB5, 0xB9) || suffix == protocol::kEraseChip ||
                      kt.device.DeviceFlagChar == '@';
  const RangeCommand cmd = rangeCommand(protocol::kErase, start, end, suffix);
  const EventOperation op = {
      .operation = "ERASE",
      .activity = "ERASING",
      .blankCells = 41,
      .command = cmd.text,
      .firstHalfAtStart = halves,
      .secondHalfAtEnd = halves,
      .step = sectors ? float{kBarCells} / static_cast<float>(kt.device.SectorCount) : 0.0f,
      .bytes = std::int64_t{end} - start + 1,
  };
  return runEventOperation(kt, op);
}

}  // namespace kt7
