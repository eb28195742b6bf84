/*
 * Each flow draws its title, obtains a range and runs its engine on it through runChipStep. The
 * range is either entered in enterRomRange or is the whole device, confirmed with a yes. It is
 * stored in RangeStart and RangeEnd before the engine starts, and enterRomRange takes it from
 * there when the operation runs unattended. A cancelled entry returns before anything is stored.
 */
#include "ops/blank_erase_protect_flows.h"

#include "core/kt7.h"
#include "link/command_link.h"
#include "ops/blank_erase_protect_engines.h"
#include "ops/chip_step_run.h"
#include "ops/operation_screen.h"
#include "ops/range_entry.h"
#include "platform/unwind.h"
#include "screen/screen.h"

namespace kt7 {
namespace {

// The whole device after a warning at row 4 and the prompt at row 6: false unless "Y".
bool wholeDevice(Kt7& kt, const char* warning, std::int32_t& s, std::int32_t& e) {
  s = kt.device.DeviceStart;
  e = kt.device.DeviceEnd;
  setTextPosition(kt, 4, 4);
  print(kt, "%s", warning);
  return askYesNo(kt, 6, 4) == 0;
}

// The engine on the range, which becomes the stored range; the beep when it succeeded. The
// engine greets the programmer itself, so nothing follows it.
int runOnRange(Kt7& kt, ChipStepKind kind, int (*engine)(Kt7&, std::int32_t, std::int32_t),
               std::int32_t s, std::int32_t e) {
  // Stored before the run, so the range stays even when the engine fails.
  kt.state.RangeStart = s;
  kt.state.RangeEnd = e;
  if (runChipStep(kt, {kind, s, e, 0}, [&] { return engine(kt, s, e); }) != 0) return -1;
  beep(kt);
  return 0;
}

}  // namespace

int enterRomRange(Kt7& kt, bool oddEnd, std::int32_t& start, std::int32_t& end) {
  AppState& st = kt.state;
  std::int32_t s = kt.device.DeviceStart, e = kt.device.DeviceEnd;
  // Either flag makes the fields take the stored range. The local copy can be switched off below
  // while RepeatPending stays set.
  bool unattended = st.RepeatPending != 0 || st.DirectRange != 0;
  enum class EraseField { kStart, kEnd } step = EraseField::kStart;
  for (;;) {
    if (step == EraseField::kStart) {
      showRangeField(kt, 4, "ROM start address   = ", s);
      if (!takeRangeValue(kt, 4, unattended, st.RangeStart, s)) return -1;
      if (kt.device.BusSize > 1) {
        // An odd start moves down to the even address below it: 0x1235 becomes 0x1234.
        s -= s % 2;
        showRangeValue(kt, 4, s);
      }
    }
    showRangeField(kt, 5, "ROM end address     = ", e);
    if (!takeRangeValue(kt, 5, unattended, st.RangeEnd, e)) {
      // Leaving the end field goes back to the start field, which still shows the value taken
      // there; only the start field cancels the entry.
      step = EraseField::kStart;
      continue;
    }
    if (oddEnd && kt.device.WordDevice) {
      // Done before the range check, so the value checked is the one the engine gets: 0x1FFE
      // becomes 0x1FFF.
      e |= 1;
      showRangeValue(kt, 5, e);
    }
    if (s > e || e > kt.device.DeviceEnd) {
      // Both fields return to the device's full range, so one bad value discards the other as
      // well.
      s = kt.device.DeviceStart;
      e = kt.device.DeviceEnd;
      // A stored range that does not pass would be taken again and again.
      if (unattended) {
        unattended = false;
        st.DirectRange = 0;
      }
      step = EraseField::kStart;
      continue;
    }
    if (const RangeAnswer answer = confirmRange(kt, unattended); answer != RangeAnswer::kTaken) {
      // kBack reopens only the end field with its present value; another refusal starts again at
      // the start field, with both values kept.
      step = answer == RangeAnswer::kBack ? EraseField::kEnd : EraseField::kStart;
      continue;
    }
    st.RangeStart = s;
    st.RangeEnd = e;
    start = s;
    end = e;
    return 0;
  }
}

int blankCheckFlow(Kt7& kt) {
  drawOperationTitle(kt, " BLANK CHECK ");
  std::int32_t s = 0, e = 0;
  if (enterRomRange(kt, true, s, e) != 0) return -1;
  showCursor(kt, 0);
  int result = runChipStep(kt, {ChipStepKind::kBlankCheck, s, e, 0},
                           [&] { return blankCheckEngine(kt, s, e); }) == 0
                   ? 0
                   : -1;
  if (result == 0) beep(kt);
  // Follows a failed check as well as a good one, but not a cancelled entry.
  pingProgrammer(kt);
  return result;
}

int eraseFlow(Kt7& kt) {
  drawOperationTitle(kt, " ERASE ");
  std::int32_t s = 0, e = 0;
  // Both conditions must hold: a type code in 0xBA to 0xEF with firmware 35 still gets the
  // whole-device erase.
  const bool sectors = kt.device.DeviceTypeCode >= 0xBA && kt.device.DeviceTypeCode <= 0xEF &&
                       kt.link.FirmwareVersion >= 36;
  if (sectors) {
    if (enterRomRange(kt, false, s, e) != 0) return -1;
  } else if (!wholeDevice(kt, "All data in flash memory will be erased!", s, e)) {
    return -1;
  }
  return runOnRange(kt, ChipStepKind::kErase, &eraseEngine, s, e);
}

int protectFlow(Kt7& kt) {
  drawOperationTitle(kt, " Sector Protect/Unprotect ");
  // Esc in the choice keeps the mode chosen last time.
  chooseProtectMode(kt);
  std::int32_t s = 0, e = 0;
  // Only mode 1 asks for a range; with any other value the whole device is unprotected.
  if (kt.device.SectorProtectMode == 1) {
    if (enterRomRange(kt, false, s, e) != 0) return -1;
  } else if (!wholeDevice(kt, "All data in flash memory will be unprotected!", s, e)) {
    return -1;
  }
  return runOnRange(kt, ChipStepKind::kProtect, &protectEngine, s, e);
}

}  // namespace kt7
