#include "ops/read_steps.h"

#include "buffer/buffer_store.h"
#include "core/kt7.h"
#include "editor/buffer_view.h"
#include "ops/operation_screen.h"
#include "ops/read_repeat.h"

namespace kt7 {

bool beginRead(Kt7& kt, std::int32_t start, std::int32_t& end, std::int32_t bufferStart,
               LaneWalk& walk) {
  showActivity(kt, "READING");
  if (kt.device.WordDevice) end |= 1;
  // Both reads draw a cell for every 40th of the device.
  drawProgressScale(kt, std::int64_t{end} - start + 1,
                    bytesPerBarCell(std::int64_t{kt.device.DeviceEnd} + 1));
  walk = laneWalk(kt.device, start, end, bufferStart);
  return isResident(kt, walk.first) || makeResident(kt, static_cast<std::int32_t>(walk.first)) == 0;
}

int afterRead(Kt7& kt, int result) {
  return makeCurrentAddressResident(kt) != 0 ? -1 : result;
}

int showRead(Kt7& kt, int result) {
  redrawViewAroundCursor(kt);
  showTransferSum(kt);
  return result;
}

int runRead(Kt7& kt, std::int32_t start, std::int32_t end, std::int32_t bufferStart,
            const ReadAgain& withBar, const ReadAgain& again, void (*afterShown)(Kt7&)) {
  auto shown = [&](int result) {
    showRead(kt, result);
    if (afterShown) afterShown(kt);
    return result;
  };
  kt.readCheck = {};
  LaneWalk walk;
  if (!beginRead(kt, start, end, bufferStart, walk)) return shown(-1);
  int result = 0;
  switch (withBar(kt, start, end, walk, kt.link.CheckSum)) {
    case ReadTransfer::kNotSent:
      return -1;
    case ReadTransfer::kFailed:
      return shown(-1);
    case ReadTransfer::kStopped:
      result = -1;
      break;
    case ReadTransfer::kComplete:
      result = kt.options.readRepeat > 0 ? repeatRead(kt, start, end, bufferStart, again)
                                         : checkRead(kt, start, end, bufferStart, again);
      break;
  }
  return shown(afterRead(kt, result));
}

}  // namespace kt7
