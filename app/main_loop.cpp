#include "app/main_loop.h"

#include <functional>
#include <string>

#include "app/batch_failure.h"
#include "app/operations.h"
#include "app/production_run.h"
#include "catalogue/status_panel.h"
#include "core/kt7.h"
#include "ops/operation_screen.h"
#include "screen/main_screen.h"
#include "screen/screen.h"

namespace kt7 {
namespace {

constexpr int kQuitItem = 13;
constexpr int kRepeatItem = 8;
constexpr int kRomNumberItem = 10;
constexpr std::uint8_t kShiftKeys = platform::kRightShift | platform::kLeftShift;

// The range box covers rows 2 to 7, columns 30 to 50 of the menu panel.
constexpr int kBoxRow = 2, kBoxCol = 30;

void clearPanel(Kt7& kt) {
  clearWindow(kt, kPanelTop, kPanelLeft, kPanelBottom, kPanelRight, 0x07);
}

void redrawPanel(Kt7& kt) {
  clearPanel(kt);
  drawMenuLines(kt);
}

// Batch mode's half of a pass: the next command-line word becomes CurrentKey. False when there
// is no word to run (or no batch interpreter), so the keyboard is polled instead.
bool takeBatchKey(Kt7& kt, const Operations& ops) {
  AppState& s = kt.state;
  if (s.BatchMode != 1 || kt.nextArg >= kt.args.size() || ops.runBatchCommand == nullptr)
    return false;
  std::string& word = kt.args[kt.nextArg++];
  kt.lastBatchWord = word;  // before it is upper-cased and split in place
  beginBatchWord(kt);
  beginWordRecord(kt, word);
  highlightMenuItem(kt, s.MenuItem, false);
  ops.runBatchCommand(kt, word);
  return true;
}

// Shift held: the stored range is shown and Enter runs an operation item on it. True when that
// Enter is in CurrentKey; false when Shift was let go.
bool holdShift(Kt7& kt) {
  AppState& s = kt.state;
  showRangeBox(kt, kBoxRow, kBoxCol);
  s.DirectRange = 1;
  while (shiftState(kt) & kShiftKeys) {
    if (keyReady(kt)) {
      std::uint16_t key = readKey(kt);
      if (key == kKeyEnter && s.MenuItem >= 1 && s.MenuItem <= 8) {
        s.CurrentKey = key;
        return true;
      }
      continue;
    }
    waitInput(kt);
  }
  clearWindow(kt, kBoxRow, kBoxCol, kBoxRow + 5, kBoxCol + 20, 0x07);
  s.DirectRange = 0;
  // The box covered the end of "6. BLANK_CHECK -> WRITE -> VERIFY".
  writeText(kt, 7, 30, "VERIFY", 6, 0x07);
  if (s.MenuItem < 6) highlightMenuItem(kt, s.MenuItem, true);
  return false;
}

// Polls the keyboard until a key is in CurrentKey.
void takeKey(Kt7& kt) {
  AppState& s = kt.state;
  for (;;) {
    if (keyReady(kt)) {
      s.CurrentKey = readKey(kt);
      highlightMenuItem(kt, s.MenuItem, false);
      return;
    }
    if (shiftState(kt) & kShiftKeys) {
      if (holdShift(kt)) return;
      continue;
    }
    waitInput(kt);
  }
}

// Enter on the highlighted item. True when it was QUIT.
bool executeMenuItem(Kt7& kt, const Operations& ops) {
  AppState& s = kt.state;
  if (s.MenuItem == kRomNumberItem) {
    if (s.RomNumber < s.BusSize / (s.WordDevice + 1) - 1)
      ++s.RomNumber;
    else
      s.RomNumber = 0;
    runOperation(ops.refreshStatusPanel, kt);
    return false;
  }
  if (s.MenuItem == kQuitItem) return true;
  if (s.MenuItem == kRepeatItem) {
    s.MenuItem = s.LastOperation;
    s.RepeatPending = 1;
  }

  clearPanel(kt);
  const std::function<int(Kt7&)>* flow = nullptr;
  switch (s.MenuItem) {
    case 0:
      runOperation(ops.selectRomType, kt);
      break;
    case 1:
      flow = &ops.blankCheckFlow;
      break;
    case 2:
      flow = &ops.writeFlow;
      break;
    case 3:
      flow = &ops.verifyFlow;
      break;
    case 4:
      flow = &ops.readFlow;
      break;
    case 5:
      flow = &ops.blankWriteVerifyFlow;
      break;
    case 6:
      flow = &ops.writeVerifyFlow;
      break;
    case 7:
      flow = &ops.readVerifyFlow;
      break;
    case 9:
      runOperation(ops.selectBusSize, kt);
      break;
    case 11:
      runOperation(ops.selectVerifyVoltage, kt);
      break;
    case 12:
      runOperation(ops.selectSpeed, kt);
      break;
    default:
      break;
  }
  if (s.MenuItem >= 1 && s.MenuItem <= 7) {
    // A failure ends batch mode; a success becomes what REPEAT runs. An operation that is not
    // wired in yet does neither.
    if (flow != nullptr && *flow) {
      int result = (*flow)(kt);
      // A flow whose engine did not end its progress itself.
      endProgress(kt, result);
      if (result != 0)
        s.BatchMode = 0;
      else
        s.LastOperation = s.MenuItem;
    }
    if (s.RepeatPending == 1) {
      s.MenuItem = kRepeatItem;
      s.RepeatPending = 0;
    }
  }
  redrawPanel(kt);
  flushKeys(kt);
  return false;
}

// The file dialogs and buffer commands that run in the cleared menu panel with the cursor shown.
template <typename Run>
void panelDialog(Kt7& kt, const Operations& ops, Run run) {
  clearPanel(kt);
  showCursor(kt, 1);
  run();
  showCursor(kt, 0);
  redrawPanel(kt);
  runOperation(ops.redrawViewAroundCursor, kt);
}

void pageView(Kt7& kt, const Operations& ops, int direction) {
  AppState& s = kt.state;
  s.CurrentAddress += direction * s.ViewLines * s.BytesPerLine;
  runOperation(ops.normalizeCurrentAddress, kt);
  showCursor(kt, 0);
  runOperation(ops.redrawViewAroundCursor, kt);
}

void enterFullScreenEditor(Kt7& kt, const Operations& ops) {
  // Without an editor there is nothing to leave full screen by: stay in the main screen.
  if (ops.runEditor == nullptr) return;
  AppState& s = kt.state;
  clearWindow(kt, 1, 1, platform::kRows, platform::kColumns, 0x07);
  s.FullScreenEditor = 1;
  s.FlexLayout = s.FlexSetting;
  s.BytesPerLine = s.FlexLayout == 1 ? s.ColumnsSetting : 16;
  s.EditorInactive = 0;
  s.DecimalRadix = s.DecimalSetting;
  runOperation(ops.layoutView, kt, 3, static_cast<int>(s.LinesSetting));
  runOperation(ops.redrawViewFromCurrent, kt);
  runOperation(ops.runEditor, kt);
}

void clearBufferPrompt(Kt7& kt, const Operations& ops) {
  clearPanel(kt);
  showCursor(kt, 1);
  writeText(kt, 3, 4, "All data in buffer will be cleared! ", 35, 0x07);
  if (askYesNo(kt, 5, 4) == 0) runOperation(ops.clearBuffer, kt);
  showCursor(kt, 0);
  runOperation(ops.redrawViewAroundCursor, kt);
  redrawPanel(kt);
}

void dispatchScanCode(Kt7& kt, const Operations& ops) {
  AppState& s = kt.state;
  switch (s.CurrentKey) {
    case kKeyF1:
      panelDialog(kt, ops, [&] {
        if (ops.loadDialog) ops.loadDialog(kt, s.FileNameArg, s.BatchArg1);
      });
      break;
    case kKeyF2:
      panelDialog(kt, ops, [&] {
        if (ops.saveDialog) ops.saveDialog(kt, s.FileNameArg, s.BatchArg1, s.BatchArg2);
      });
      break;
    case kKeyF3:
      panelDialog(kt, ops, [&] { runOperation(ops.moveCommand, kt, s.BatchArg1, s.BatchArg2); });
      break;
    case kKeyF4:
      panelDialog(kt, ops, [&] { runOperation(ops.fillCommand, kt, s.BatchArg1, s.BatchArg2); });
      break;
    case kKeyF5:
      clearPanel(kt);
      runOperation(ops.swapCommand, kt, s.BatchArg1, s.BatchArg2);
      showCursor(kt, 0);
      redrawPanel(kt);
      runOperation(ops.redrawViewAroundCursor, kt);
      break;
    case kKeyF6:
      showCursor(kt, 1);
      runOperation(ops.jumpToAddress, kt);
      showCursor(kt, 0);
      break;
    case kKeyF7:
      clearPanel(kt);
      showCursor(kt, 1);
      runOperation(ops.matrixDialog, kt);
      showCursor(kt, 0);
      redrawPanel(kt);
      break;
    case kKeyF8:
      if (!deviceErasable(kt)) break;
      clearPanel(kt);
      if (ops.eraseFlow) endProgress(kt, ops.eraseFlow(kt));
      redrawPanel(kt);
      flushKeys(kt);
      break;
    case kKeyF9:
      if (!deviceProtectable(kt)) break;
      clearPanel(kt);
      if (ops.protectFlow) endProgress(kt, ops.protectFlow(kt));
      redrawPanel(kt);
      flushKeys(kt);
      break;
    case kKeyF10:
      clearBufferPrompt(kt, ops);
      break;
    case kKeyHome:
      enterFullScreenEditor(kt, ops);
      break;
    case kKeyUp:
      s.MenuItem = s.MenuItem == 0 ? kQuitItem : static_cast<std::int16_t>(s.MenuItem - 1);
      break;
    case kKeyDown:
      s.MenuItem = s.MenuItem == kQuitItem ? 0 : static_cast<std::int16_t>(s.MenuItem + 1);
      break;
    case kKeyPgUp:
      pageView(kt, ops, -1);
      break;
    case kKeyPgDn:
      pageView(kt, ops, +1);
      break;
    default:
      break;
  }
}

}  // namespace

bool dispatchKey(Kt7& kt, const Operations& ops) {
  AppState& s = kt.state;
  s.CurrentChar = static_cast<std::int16_t>(static_cast<unsigned char>(charOf(s.CurrentKey)));
  s.CurrentKey = static_cast<std::uint16_t>(scanCodeOf(s.CurrentKey) << 8);
  int c = s.CurrentChar;
  if (c == kCharTab) {
    // Without an editor to run, the hint must keep saying " [HOME]=EDIT ".
    if (ops.runEditor == nullptr) return false;
    // The buffer panel's hint changes from " [HOME]=EDIT " to " [ESC]=MENU ".
    s.EditorInactive = 0;
    runOperation(ops.drawEditHint, kt);
    runOperation(ops.runEditor, kt);
    return false;
  }
  if (c == kCharEnter) return executeMenuItem(kt, ops);
  if (int item = menuItemOfChar(c); item >= 0) {
    s.MenuItem = static_cast<std::int16_t>(item);
    return false;
  }
  dispatchScanCode(kt, ops);
  return false;
}

void runMainLoop(Kt7& kt) {
  runMainLoop(kt, programOperations());
}

void runMainLoop(Kt7& kt, const Operations& ops) {
  AppState& s = kt.state;
  for (;;) {
    if (!takeBatchKey(kt, ops)) {
      if (s.BatchMode == 1) s.BatchMode = 0;
      takeKey(kt);
    }
    bool quit = dispatchKey(kt, ops);
    endBatchWord(kt, false);
    endWordRecord(kt);
    s.DirectRange = 0;
    highlightMenuItem(kt, s.MenuItem, true);
    if (quit) return;
  }
}

}  // namespace kt7
