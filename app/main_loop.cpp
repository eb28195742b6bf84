#include "app/main_loop.h"

#include <functional>
#include <string>

#include "app/line_reopen.h"
#include "app/screen_changes.h"
#include "catalogue/status_panel.h"
#include "core/kt7.h"
#include "ops/operation_screen.h"
#include "platform/console/attributes.h"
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
  clearWindow(kt, kPanelTop, kPanelLeft, kPanelBottom, kPanelRight, platform::kTextAttr);
}

void redrawPanel(Kt7& kt) {
  clearPanel(kt);
  drawMenuLines(kt);
}

// Batch mode's half of a pass: the next command-line word becomes CurrentKey. False when there
// is no word to run (or no batch interpreter), so the keyboard is polled instead.
bool takeBatchKey(Kt7& kt) {
  AppState& s = kt.state;
  if (s.BatchMode != 1 || kt.nextArg >= kt.args.size() ||
      kt.hooks.commands.runBatchCommand == nullptr)
    return false;
  std::string& word = kt.args[kt.nextArg++];
  kt.lastBatchWord = word;  // before it is upper-cased and split in place
  beginBatchWord(kt);
  beginWordRecord(kt, word);
  if (kt.hooks.recordChanged) kt.hooks.recordChanged(kt);
  highlightMenuItem(kt, s.MenuItem, false);
  kt.hooks.commands.runBatchCommand(kt, word);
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
  clearWindow(kt, kBoxRow, kBoxCol, kBoxRow + 5, kBoxCol + 20, platform::kTextAttr);
  s.DirectRange = 0;
  // The box covered the end of "6. BLANK_CHECK -> WRITE -> VERIFY".
  writeText(kt, 7, 30, "VERIFY", 6, platform::kTextAttr);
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
  std::function<int(Kt7&)> Commands::*flow = nullptr;
  std::function<void(Kt7&)> Commands::*setting = nullptr;
};

using Kind = MenuItemAction::Kind;

// Indexed by MenuItem, in the menu's order.
constexpr MenuItemAction kMenuItems[] = {
    {.kind = Kind::kSetting, .setting = &Commands::selectRomType},        // ROM_TYPE_SELECT
    {.kind = Kind::kFlow, .flow = &Commands::blankCheckFlow},             // BLANK_CHECK
    {.kind = Kind::kFlow, .flow = &Commands::writeFlow},                  // WRITE
    {.kind = Kind::kFlow, .flow = &Commands::verifyFlow},                 // VERIFY
    {.kind = Kind::kFlow, .flow = &Commands::readFlow},                   // READ
    {.kind = Kind::kFlow, .flow = &Commands::blankWriteVerifyFlow},       // BLANK_CHECK -> ...
    {.kind = Kind::kFlow, .flow = &Commands::writeVerifyFlow},            // WRITE -> VERIFY
    {.kind = Kind::kFlow, .flow = &Commands::readVerifyFlow},             // READ -> VERIFY
    {.kind = Kind::kRepeat},                                              // REPEAT
    {.kind = Kind::kSetting, .setting = &Commands::selectBusSize},        // BUS_SIZE_SELECT
    {.kind = Kind::kRomNumber},                                           // ROM_No. INCREMENT
    {.kind = Kind::kSetting, .setting = &Commands::selectVerifyVoltage},  // VERIFY_VOLT_SELECT
    {.kind = Kind::kSetting, .setting = &Commands::selectSpeed},          // BAUD_RATE_SELECT
    {.kind = Kind::kQuit},                                                // QUIT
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
bool executeMenuItem(Kt7& kt) {
  AppState& s = kt.state;
  switch (kMenuItems[s.MenuItem].kind) {
    case Kind::kQuit:
      return true;
    case Kind::kRomNumber:
      nextRomNumber(kt);
      runCommand(kt.hooks.commands.refreshStatusPanel, kt);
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
  if (action.kind == Kind::kSetting) runCommand(kt.hooks.commands.*action.setting, kt);
  if (action.kind == Kind::kFlow) runFlow(kt, kt.hooks.commands.*action.flow);
  redrawPanel(kt);
  flushKeys(kt);
  return false;
}

// The file dialogs and buffer commands that run in the cleared menu panel with the cursor shown.
template <typename Run>
void panelDialog(Kt7& kt, Run run) {
  clearPanel(kt);
  showCursor(kt, 1);
  run();
  showCursor(kt, 0);
  redrawPanel(kt);
  runCommand(kt.hooks.commands.redrawViewAroundCursor, kt);
}

void pageView(Kt7& kt, int direction) {
  kt.store.CurrentAddress += direction * kt.view.ViewLines * kt.view.BytesPerLine;
  runCommand(kt.hooks.commands.normalizeCurrentAddress, kt);
  showCursor(kt, 0);
  runCommand(kt.hooks.commands.redrawViewAroundCursor, kt);
}

void enterFullScreenEditor(Kt7& kt) {
  // Without an editor there is nothing to leave full screen by: stay in the main screen.
  if (kt.hooks.commands.runEditor == nullptr) return;
  kt.view.EditorInactive = 0;
  showFullScreen(kt);
  runCommand(kt.hooks.commands.runEditor, kt);
}

void clearBufferPrompt(Kt7& kt) {
  clearPanel(kt);
  showCursor(kt, 1);
  askToClearBuffer(kt);
  showCursor(kt, 0);
  runCommand(kt.hooks.commands.redrawViewAroundCursor, kt);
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
  void (*act)(Kt7& kt);
};

const KeyAction kKeyActions[] = {
    {kKeyF1,
     [](Kt7& kt) {
       panelDialog(kt, [&] {
         runCommand(kt.hooks.commands.loadDialog, kt, kt.state.FileNameArg, kt.state.BatchArg1);
       });
     }},
    {kKeyF2,
     [](Kt7& kt) {
       panelDialog(kt, [&] {
         const AppState& s = kt.state;
         runCommand(kt.hooks.commands.saveDialog, kt, s.FileNameArg, s.BatchArg1, s.BatchArg2);
       });
     }},
    {kKeyF3,
     [](Kt7& kt) {
       panelDialog(kt, [&] {
         runCommand(kt.hooks.commands.moveCommand, kt, kt.state.BatchArg1, kt.state.BatchArg2);
       });
     }},
    {kKeyF4,
     [](Kt7& kt) {
       panelDialog(kt, [&] {
         runCommand(kt.hooks.commands.fillCommand, kt, kt.state.BatchArg1, kt.state.BatchArg2);
       });
     }},
    {kKeyF5,
     [](Kt7& kt) {
       clearPanel(kt);
       runCommand(kt.hooks.commands.swapCommand, kt, kt.state.BatchArg1, kt.state.BatchArg2);
       showCursor(kt, 0);
       redrawPanel(kt);
       runCommand(kt.hooks.commands.redrawViewAroundCursor, kt);
     }},
    {kKeyF6,
     [](Kt7& kt) {
       showCursor(kt, 1);
       runCommand(kt.hooks.commands.jumpToAddress, kt);
       showCursor(kt, 0);
     }},
    {kKeyF7,
     [](Kt7& kt) {
       clearPanel(kt);
       showCursor(kt, 1);
       runCommand(kt.hooks.commands.matrixDialog, kt);
       showCursor(kt, 0);
       redrawPanel(kt);
     }},
    {kKeyF8, [](Kt7& kt) { runKeyFlow(kt, deviceErasable(kt), kt.hooks.commands.eraseFlow); }},
    {kKeyF9, [](Kt7& kt) { runKeyFlow(kt, deviceProtectable(kt), kt.hooks.commands.protectFlow); }},
    {kKeyF10, clearBufferPrompt},
    {kKeyHome, enterFullScreenEditor},
    {kKeyUp, [](Kt7& kt) { moveHighlight(kt, -1); }},
    {kKeyDown, [](Kt7& kt) { moveHighlight(kt, +1); }},
    {kKeyPgUp, [](Kt7& kt) { pageView(kt, -1); }},
    {kKeyPgDn, [](Kt7& kt) { pageView(kt, +1); }},
};

void dispatchScanCode(Kt7& kt) {
  for (const KeyAction& a : kKeyActions)
    if (a.key == kt.state.CurrentKey) return a.act(kt);
}

}  // namespace

bool dispatchKey(Kt7& kt) {
  AppState& s = kt.state;
  s.CurrentChar = static_cast<std::int16_t>(static_cast<unsigned char>(charOf(s.CurrentKey)));
  s.CurrentKey = static_cast<std::uint16_t>(scanCodeOf(s.CurrentKey) << 8);
  int c = s.CurrentChar;
  if (c == kCharTab) {
    // Without an editor to run, the hint must keep saying " [HOME]=EDIT ".
    if (kt.hooks.commands.runEditor == nullptr) return false;
    // The buffer panel's hint changes from " [HOME]=EDIT " to " [ESC]=MENU ".
    kt.view.EditorInactive = 0;
    runCommand(kt.hooks.commands.drawEditHint, kt);
    runCommand(kt.hooks.commands.runEditor, kt);
    return false;
  }
  if (c == kCharEnter) return executeMenuItem(kt);
  if (int item = menuItemOfChar(c); item >= 0) {
    s.MenuItem = static_cast<std::int16_t>(item);
    return false;
  }
  dispatchScanCode(kt);
  return false;
}

bool runBatchWords(Kt7& kt) {
  AppState& s = kt.state;
  s.BatchMode = 1;
  while (s.BatchMode == 1 && kt.nextArg < kt.args.size()) {
    if (!takeBatchKey(kt)) break;
    dispatchKey(kt);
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
  AppState& s = kt.state;
  for (;;) {
    if (!takeBatchKey(kt)) {
      if (s.BatchMode == 1) s.BatchMode = 0;
      takeKey(kt);
    }
    bool quit = dispatchKey(kt);
    endBatchWord(kt, false);
    endWordRecord(kt);
    if (kt.hooks.recordChanged) kt.hooks.recordChanged(kt);
    s.DirectRange = 0;
    highlightMenuItem(kt, s.MenuItem, true);
    if (quit) return;
  }
}

}  // namespace kt7
