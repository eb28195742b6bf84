#include "ops/range_entry.h"

#include "core/kt7.h"
#include "platform/console/attributes.h"
#include "screen/failure_note.h"
#include "screen/screen.h"

namespace kt7 {
namespace {

constexpr int kValueColumn = 26;

void showValue(Kt7& kt, int row, std::int32_t value) {
  setTextPosition(kt, row, kValueColumn);
  print(kt, "%06lX", static_cast<unsigned long>(static_cast<std::uint32_t>(value)));
}

void showField(Kt7& kt, int row, const char* label, std::int32_t value) {
  setTextPosition(kt, row, 4);
  print(kt, "%s%06lX", label, static_cast<unsigned long>(static_cast<std::uint32_t>(value)));
}

// The stored value when unattended, otherwise what the operator types: false on Esc.
bool takeValue(Kt7& kt, int row, bool unattended, std::int32_t stored, std::int32_t& value) {
  if (unattended) {
    value = stored;
    showValue(kt, row, value);
    return true;
  }
  return editHexField(kt, row, kValueColumn, value, 6, false) != 27;
}

// The range error box over rows 7 to 10 and its key wait.
void rangeError(Kt7& kt, const char* message) {
  showCursor(kt, 0);
  clearWindow(kt, 7, 7, 10, 48, platform::kTextAttr);
  paintFrame(kt, 7, 8, 40, 4, platform::kFrameAttr);
  setTextPosition(kt, 8, 10);
  print(kt, "%s", message);
  setTextPosition(kt, 9, 10);
  print(kt, "Press any key.");
  noteFailure(kt, FailureOf::kWord, {message});
  readChar(kt);
  clearWindow(kt, 7, 7, 10, 48, platform::kTextAttr);
  showCursor(kt, 1);
}

}  // namespace

void showRangeField(Kt7& kt, int row, const char* label, std::int32_t value) {
  showField(kt, row, label, value);
}

void showRangeValue(Kt7& kt, int row, std::int32_t value) {
  showValue(kt, row, value);
}

bool takeRangeValue(Kt7& kt, int row, bool unattended, std::int32_t stored, std::int32_t& value) {
  return takeValue(kt, row, unattended, stored, value);
}

RangeAnswer confirmRange(Kt7& kt, bool unattended) {
  if (unattended) return RangeAnswer::kTaken;
  const int answer = askYesNo(kt, 8, 4);
  return answer == 0    ? RangeAnswer::kTaken
         : answer == 27 ? RangeAnswer::kBack
                        : RangeAnswer::kRestart;
}

std::int64_t lastBufferAddress(const Kt7& kt, std::int64_t start, std::int64_t end,
                               std::int64_t bufferStart) {
  const std::int64_t width = kt.device.WordDevice + 1;
  // Taken of the span, not of the end address itself: a range high in a large device would
  // otherwise claim twice the room it needs.
  return bufferStart + (end - start) * kt.device.BusSize / width + width * kt.device.RomNumber;
}

int enterRange(Kt7& kt, std::int32_t& start, std::int32_t& end, std::int32_t& bufferStart) {
  AppState& st = kt.state;
  std::int32_t s = kt.device.DeviceStart, e = kt.device.DeviceEnd, b = 0;
  bool unattended = st.RepeatPending != 0 || st.DirectRange != 0;

  enum class RangeField { kStart, kEnd, kBuffer } step = RangeField::kStart;
  for (;;) {
    if (step == RangeField::kStart) {
      showField(kt, 4, "ROM start address   = ", s);
      if (!takeValue(kt, 4, unattended, st.RangeStart, s)) return -1;
      if (kt.device.BusSize > 1) {
        s &= ~1;
        showValue(kt, 4, s);
      }
      step = RangeField::kEnd;
    }
    if (step == RangeField::kEnd) {
      showField(kt, 5, "ROM end address     = ", e);
      if (!takeValue(kt, 5, unattended, st.RangeEnd, e)) {
        step = RangeField::kStart;
        continue;
      }
      if (kt.device.WordDevice) {
        e |= 1;
        showValue(kt, 5, e);
      }
      if (s > e || e > kt.device.DeviceEnd) {
        s = kt.device.DeviceStart;
        e = kt.device.DeviceEnd;
        showField(kt, 5, "ROM end address     = ", e);
        // A stored range that does not pass would be taken again and again.
        if (unattended) {
          unattended = false;
          st.DirectRange = 0;
        }
        step = RangeField::kStart;
        continue;
      }
    }
    b = static_cast<std::int32_t>(std::int64_t{s} * kt.device.BusSize / (kt.device.WordDevice + 1));
    showField(kt, 6, "Buffer start address= ", b);
    if (!takeValue(kt, 6, unattended, st.RangeBufferStart, b)) {
      step = RangeField::kEnd;
      continue;
    }
    std::int64_t last = lastBufferAddress(kt, s, e, b);
    if (last > 0xFFFFFF || (last >= kt.store.WindowSize && last > kt.store.SpillFreeBytes)) {
      rangeError(kt, last > 0xFFFFFF ? "End address is over." : "Disk free space is shortage.");
      // From here on every value is asked for, also in a run that began unattended.
      st.DirectRange = 0;
      unattended = false;
      step = RangeField::kStart;
      continue;
    }
    if (kt.device.BusSize > 1) {
      b -= b % 2;
      showValue(kt, 6, b);
    }
    if (const RangeAnswer answer = confirmRange(kt, unattended); answer != RangeAnswer::kTaken) {
      step = answer == RangeAnswer::kBack ? RangeField::kBuffer : RangeField::kStart;
      continue;
    }
    if (!unattended) {
      st.RangeStart = s;
      st.RangeEnd = e;
      st.RangeBufferStart = b;
    }
    start = s;
    end = e;
    bufferStart = b;
    return 0;
  }
}

}  // namespace kt7
