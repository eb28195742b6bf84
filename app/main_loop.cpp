#include "app/main_loop.h"
#include "app/line_reopen.h"

#include <functional>
#include <string>

#include "app/line_reopen.h"
#include "app/operations.h"
#include "catalogue/status_panel.h"
#include "core/kt7.h"
#include "ops/operation_screen.h"
#include "production/batch_failure.h"
#include "production/production_run.h"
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
  if (kt.hooks.recordChanged) kt.hooks.recordChanged(kt);
  highlightMenuItem(kt, s.MenuItem, false);
  ops.runBatchCommand(kt, word);
  return true;
}

// Shift held: the stored range is shown and Enter runs an operation item on it. True when that
// Enter is in CurrentKey; false when Shift was let go.
bool holdShift(Kt7& kt) {
  AppState& s = kt.state;
  showRangeBox(kt, kBoxRow, kBoxCol, kt.state.RangeStart, kt.state.RangeEnd,
               kt.state.RangeBufferStart);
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

// What Enter does on a menu item: a chip operation's flow, a setting's dialog, or one of the
// three items that are their own.
struct MenuItemAction {
  enum class Kind { kFlow, kSetting, kRepeat, kRomNumber, kQuit };
  Kind kind;
  std::function<int(Kt7&)> Operations::*flow = nullptr;
  std::function<void(Kt7&)> Operations::*setting = nullptr;
};

using Kind = MenuItemAction::Kind;

// Indexed by MenuItem, in the menu's order.
constexpr MenuItemAction kMenuItems[] = {
    {.kind = Kind::kSetting, .setting = &Operations::selectRomType},        // ROM_TYPE_SELECT
    {.kind = Kind::kFlow, .flow = &Operations::blankCheckFlow},             // BLANK_CHECK
    {.kind = Kind::kFlow, .flow = &Operations::writeFlow},                  // WRITE
    {.kind = Kind::kFlow, .flow = &Operations::verifyFlow},                 // VERIFY
    {.kind = Kind::kFlow, .flow = &Operations::readFlow},                   // READ
    {.kind = Kind::kFlow, .flow = &Operations::blankWriteVerifyFlow},       // BLANK_CHECK -> ...
    {.kind = Kind::kFlow, .flow = &Operations::writeVerifyFlow},            // WRITE -> VERIFY
    {.kind = Kind::kFlow, .flow = &Operations::readVerifyFlow},             // READ -> VERIFY
    {.kind = Kind::kRepeat},                                                // REPEAT
    {.kind = Kind::kSetting, .setting = &Operations::selectBusSize},        // BUS_SIZE_SELECT
    {.kind = Kind::kRomNumber},                                             // ROM_No. INCREMENT
    {.kind = Kind::kSetting, .setting = &Operations::selectVerifyVoltage},  // VERIFY_VOLT_SELECT
    {.kind = Kind::kSetting, .setting = &Operations::selectSpeed},          // BAUD_RATE_SELECT
    {.kind = Kind::kQuit},                                                  // QUIT
};
static_assert(std::size(kMenuItems) == kQuitItem + 1 &&
              kMenuItems[kRepeatItem].kind == Kind::kRepeat &&
              kMenuItems[kRomNumberItem].kind == Kind::kRomNumber &&
              kMenuItems[kQuitItem].kind == Kind::kQuit);

// The next lane of the target bus, round to the first after the last.
void nextRomNumber(Kt7& kt) {
  DeviceState& s = kt.device;
  if (s.RomNumber < s.BusSize / (s.WordDevice + 1) - 1)
    ++s.RomNumber;
  else
    s.RomNumber = 0;
}

// A chip operation's flow: a failure ends batch mode, a success becomes what REPEAT runs. After
// REPEAT the highlight goes back to it.
void runFlow(Kt7& kt, const std::function<int(Kt7&)>& flow) {
  AppState& s = kt.state;
  if (flow) {
    int result = flow(kt);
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

// Enter on the highlighted item. True when it was QUIT.
bool executeMenuItem(Kt7& kt, const Operations& ops) {
  AppState& s = kt.state;
  switch (kMenuItems[s.MenuItem].kind) {
    case Kind::kQuit:
      return true;
    case Kind::kRomNumber:
      nextRomNumber(kt);
      runOperation(ops.refreshStatusPanel, kt);
      return false;
    case Kind::kRepeat:
      s.MenuItem = s.LastOperation;
      s.RepeatPending = 1;
      break;
    case Kind::kFlow:
    case Kind::kSetting:
      break;
  }
  // A line that hung up is opened again first; without it the operation does not run.
  if (!lineReady(kt)) return false;
  clearPanel(kt);
  const MenuItemAction& action = kMenuItems[s.MenuItem];
  if (action.kind == Kind::kSetting) runOperation(ops.*action.setting, kt);
  if (action.kind == Kind::kFlow) runFlow(kt, ops.*action.flow);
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
  ViewState& s = kt.view;
  kt.store.CurrentAddress += direction * s.ViewLines * s.BytesPerLine;
  runOperation(ops.normalizeCurrentAddress, kt);
  showCursor(kt, 0);
  runOperation(ops.redrawViewAroundCursor, kt);
}

void enterFullScreenEditor(Kt7& kt, const Operations& ops) {
  // Without an editor there is nothing to leave full screen by: stay in the main screen.
  if (ops.runEditor == nullptr) return;
  ViewState& s = kt.view;
  clearWindow(kt, 1, 1, platform::kRows, platform::kColumns, 0x07);
  kt.screen.FullScreenEditor = 1;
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

// F8 and F9: a chip operation of its own, for a device that has it.
void runKeyFlow(Kt7& kt, bool offered, const std::function<int(Kt7&)>& flow) {
  if (!offered || !lineReady(kt)) return;
  clearPanel(kt);
  if (flow) endProgress(kt, flow(kt));
  redrawPanel(kt);
  flushKeys(kt);
}

void moveHighlight(Kt7& kt, int step) {
  AppState& s = kt.state;
  s.MenuItem = static_cast<std::int16_t>((s.MenuItem + step + kQuitItem + 1) % (kQuitItem + 1));
}

// What the function keys and the other keys without a character do in the main menu.
struct KeyAction {
  std::uint16_t key;
  void (*act)(Kt7& kt, const Operations& ops);
};

const KeyAction kKeyActions[] = {
    {kKeyF1,
     [](Kt7& kt, const Operations& ops) {
       panelDialog(kt, ops, [&] {
         runOperation(ops.loadDialog, kt, kt.state.FileNameArg, kt.state.BatchArg1);
       });
     }},
    {kKeyF2,
     [](Kt7& kt, const Operations& ops) {
       panelDialog(kt, ops, [&] {
         const AppState& s = kt.state;
         runOperation(ops.saveDialog, kt, s.FileNameArg, s.BatchArg1, s.BatchArg2);
       });
     }},
    {kKeyF3,
     [](Kt7& kt, const Operations& ops) {
       panelDialog(kt, ops, [&] {
         runOperation(ops.moveCommand, kt, kt.state.BatchArg1, kt.state.BatchArg2);
       });
     }},
    {kKeyF4,
     [](Kt7& kt, const Operations& ops) {
       panelDialog(kt, ops, [&] {
         runOperation(ops.fillCommand, kt, kt.state.BatchArg1, kt.state.BatchArg2);
       });
     }},
    {kKeyF5,
     [](Kt7& kt, const Operations& ops) {
       clearPanel(kt);
       runOperation(ops.swapCommand, kt, kt.state.BatchArg1, kt.state.BatchArg2);
       showCursor(kt, 0);
       redrawPanel(kt);
       runOperation(ops.redrawViewAroundCursor, kt);
     }},
    {kKeyF6,
     [](Kt7& kt, const Operations& ops) {
       showCursor(kt, 1);
       runOperation(ops.jumpToAddress, kt);
       showCursor(kt, 0);
     }},
    {kKeyF7,
     [](Kt7& kt, const Operations& ops) {
       clearPanel(kt);
       showCursor(kt, 1);
       runOperation(ops.matrixDialog, kt);
       showCursor(kt, 0);
       redrawPanel(kt);
     }},
    {kKeyF8,
     [](Kt7& kt, const Operations& ops) { runKeyFlow(kt, deviceErasable(kt), ops.eraseFlow); }},
    {kKeyF9, [](Kt7& kt,
                const Operations& ops) { runKeyFlow(kt, deviceProtectable(kt), ops.protectFlow); }},
    {kKeyF10, clearBufferPrompt},
    {kKeyHome, enterFullScreenEditor},
    {kKeyUp, [](Kt7& kt, const Operations&) { moveHighlight(kt, -1); }},
    {kKeyDown, [](Kt7& kt, const Operations&) { moveHighlight(kt, +1); }},
    {kKeyPgUp, [](Kt7& kt, const Operations& ops) { pageView(kt, ops, -1); }},
    {kKeyPgDn, [](Kt7& kt, const Operations& ops) { pageView(kt, ops, +1); }},
};

void dispatchScanCode(Kt7& kt, const Operations& ops) {
  for (const KeyAction& a : kKeyActions)
    if (a.key == kt.state.CurrentKey) return a.act(kt, ops);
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
    kt.view.EditorInactive = 0;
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

bool runBatchWords(Kt7& kt, const Operations& ops) {
  AppState& s = kt.state;
  s.BatchMode = 1;
  while (s.BatchMode == 1 && kt.nextArg < kt.args.size()) {
    if (!takeBatchKey(kt, ops)) break;
    dispatchKey(kt, ops);
    endBatchWord(kt, false);
    endWordRecord(kt);
    s.DirectRange = 0;
    highlightMenuItem(kt, s.MenuItem, true);
  }
  const bool ran = s.BatchMode == 1;
  s.BatchMode = 0;
  return ran;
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
    if (kt.hooks.recordChanged) kt.hooks.recordChanged(kt);
    s.DirectRange = 0;
    highlightMenuItem(kt, s.MenuItem, true);
    if (quit) return;
  }
}

}  // namespace kt7
