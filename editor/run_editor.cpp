#include "catalogue/status_panel.h"
#include "core/kt7.h"
#include "editor/buffer_view.h"
#include "editor/editor.h"
#include "platform/console/attributes.h"
#include "platform/console/console.h"
#include "screen/main_screen.h"
#include "screen/screen.h"

namespace kt7 {
namespace {

using platform::kTextAttr;

enum class Outcome { kStay, kLeave };

// The menu panel's place, where the commands and dialogs draw: in full screen the top left of
// the screen is cleared and the menu frame drawn there; in the panel the menu's inside is cleared.
void openCommandArea(Kt7& kt) {
  if (kt.screen.FullScreenEditor) {
    clearWindow(kt, 1, 1, 16, 50, kTextAttr);
    drawMenuFrame(kt, kt.screen.FullScreenEditor == 0);
  } else {
    clearWindow(kt, 2, 2, 15, 48, kTextAttr);
  }
}

void setBytesPerLine(ViewState& s) {
  s.BytesPerLine = s.FlexLayout ? s.ColumnsSetting : 16;
}

// The screen changes and the commands that the main menu runs too come from the command table,
// so that each is written once.
const Commands& commands(Kt7& kt) {
  return kt.hooks.commands;
}

// Runs a buffer command or file dialog in the command area and redraws what it covered.
// `changesBytes` false (the save) leaves the panel's view as it is.
template <typename Command>
void framed(Kt7& kt, Command command, bool changesBytes = true, int fullScreenRight = 80) {
  openCommandArea(kt);
  command();
  if (kt.screen.FullScreenEditor) {
    clearWindow(kt, 1, 1, 16, fullScreenRight, kTextAttr);
    redrawViewAroundCursor(kt);
    drawViewHeader(kt);
  } else {
    clearWindow(kt, 2, 2, 15, 48, kTextAttr);
    drawMenuLines(kt);
    if (changesBytes) redrawViewAroundCursor(kt);
    refreshStatusPanel(kt);
  }
  placeEditCursor(kt);
}

Outcome leave(Kt7& kt) {
  kt.view.EditorInactive = 1;
  if (kt.screen.FullScreenEditor)
    runCommand(commands(kt).showMainScreen, kt);
  else
    drawEditHint(kt);  // now " [HOME]=EDIT "
  return Outcome::kLeave;
}

Outcome toggleCharacterEntry(Kt7& kt) {
  ViewState& s = kt.view;
  // Decimal fields have no character area to type into.
  if (s.DecimalRadix) return Outcome::kStay;
  s.AsciiEntry = s.AsciiEntry ? 0 : 1;
  placeEditCursor(kt);
  return Outcome::kStay;
}

Outcome nextByte(Kt7& kt) {
  const ViewState& s = kt.view;
  int steps = s.AsciiEntry ? 1 : s.LowNibble ? 1 : 2;
  for (int i = 0; i < steps; ++i) stepRight(kt);
  return Outcome::kStay;
}

Outcome previousByte(Kt7& kt) {
  const ViewState& s = kt.view;
  int steps = s.AsciiEntry ? 1 : s.LowNibble ? 3 : 2;
  for (int i = 0; i < steps; ++i) stepLeft(kt);
  return Outcome::kStay;
}

// Up and Down move by a line, PgUp and PgDn by a page of the view.
template <int Lines, bool Page>
Outcome moveLines(Kt7& kt) {
  ViewState& s = kt.view;
  int lines = Page ? Lines * s.ViewLines : Lines;
  kt.store.CurrentAddress += lines * s.BytesPerLine;
  normalizeCurrentAddress(kt);
  if (Page) {
    redrawViewAroundCursor(kt);
  } else if (Lines < 0) {
    if (s.CursorRow > s.FirstRow)
      --s.CursorRow;
    else
      scrollViewDown(kt);
  } else {
    if (s.CursorRow < s.LastRow)
      ++s.CursorRow;
    else
      scrollViewUp(kt);
  }
  snapToHighNibble(kt);
  placeEditCursor(kt);
  return Outcome::kStay;
}

Outcome switchScreen(Kt7& kt) {
  if (kt.screen.FullScreenEditor) {
    runCommand(commands(kt).showMainScreen, kt);
    placeEditCursor(kt);
  } else {
    runCommand(commands(kt).showFullScreen, kt);
  }
  return Outcome::kStay;
}

Outcome load(Kt7& kt) {
  framed(kt, [&] {
    runCommand(commands(kt).loadDialog, kt, kt.state.FileNameArg, kt.state.BatchArg1);
  });
  return Outcome::kStay;
}

// The save changes no byte, and starts without a name or range of its own.
Outcome save(Kt7& kt) {
  framed(
      kt, [&] { runCommand(commands(kt).saveDialog, kt, nullptr, 0, 0); }, false);
  return Outcome::kStay;
}

Outcome move(Kt7& kt) {
  framed(kt,
         [&] { runCommand(commands(kt).moveCommand, kt, kt.state.BatchArg1, kt.state.BatchArg2); });
  return Outcome::kStay;
}

Outcome fill(Kt7& kt) {
  framed(kt,
         [&] { runCommand(commands(kt).fillCommand, kt, kt.state.BatchArg1, kt.state.BatchArg2); });
  return Outcome::kStay;
}

Outcome swap(Kt7& kt) {
  framed(kt, [&] { runCommand(commands(kt).swapCommand, kt, 0, kt.store.BufferTop); });
  return Outcome::kStay;
}

Outcome clearAll(Kt7& kt) {
  framed(
      kt, [&] { runCommand(commands(kt).askToClearBuffer, kt); }, true, 50);
  return Outcome::kStay;
}

Outcome jump(Kt7& kt) {
  runCommand(commands(kt).jumpToAddress, kt);
  // Esc leaves the text position on the byte's hexadecimal column, which in decimal and in
  // character entry is not where typing goes: the cursor is put back on its own cell.
  placeEditCursor(kt);
  return Outcome::kStay;
}

Outcome viewSize(Kt7& kt) {
  ViewState& s = kt.view;
  openCommandArea(kt);
  runCommand(commands(kt).matrixDialog, kt);
  if (kt.screen.FullScreenEditor) {
    clearWindow(kt, 1, 1, 24, 80, kTextAttr);
    if (s.FlexLayout) s.BytesPerLine = s.ColumnsSetting;
    layoutView(kt, 3, s.LinesSetting);
    redrawViewFromCurrent(kt);
  } else {
    // The panel keeps its five lines; the new size shows at the next entry into full screen.
    clearWindow(kt, 2, 2, 15, 48, kTextAttr);
    drawMenuLines(kt);
    placeEditCursor(kt);
  }
  return Outcome::kStay;
}

// F8 and F9 act only in full screen: the operator's choice is toggled and put in force over a
// cleared screen. False in the panel.
bool toggleInFullScreen(Kt7& kt, std::int16_t& setting, std::int16_t& inForce) {
  if (!kt.screen.FullScreenEditor) return false;
  clearWindow(kt, 1, 1, 24, 80, kTextAttr);
  setting = setting ? 0 : 1;
  inForce = setting;
  return true;
}

Outcome switchLayout(Kt7& kt) {
  ViewState& s = kt.view;
  if (!toggleInFullScreen(kt, s.FlexSetting, s.FlexLayout)) return Outcome::kStay;
  setBytesPerLine(s);
  layoutView(kt, 3, s.LinesSetting);
  redrawViewFromCurrent(kt);
  return Outcome::kStay;
}

Outcome switchRadix(Kt7& kt) {
  if (!toggleInFullScreen(kt, kt.view.DecimalSetting, kt.view.DecimalRadix)) return Outcome::kStay;
  layoutView(kt, 3, kt.view.LinesSetting);
  redrawViewAroundCursor(kt);
  placeEditCursor(kt);
  return Outcome::kStay;
}

// Whole KeyCodes: only the main keyboard's Enter is Enter here; every other key is data.
struct EditorKey {
  std::uint16_t code;
  Outcome (*act)(Kt7&);
};

constexpr EditorKey kEditorKeys[] = {
    {kKeyEsc, &leave},
    {kKeyTab, &toggleCharacterEntry},
    {kKeyEnter, &nextByte},
    {kKeyRight, &nextByte},
    {kKeyLeft, &previousByte},
    {kKeyUp, &moveLines<-1, false>},
    {kKeyDown, &moveLines<1, false>},
    {kKeyPgUp, &moveLines<-1, true>},
    {kKeyPgDn, &moveLines<1, true>},
    {kKeyHome, &switchScreen},
    {kKeyF1, &load},
    {kKeyF2, &save},
    {kKeyF3, &move},
    {kKeyF4, &fill},
    {kKeyF5, &swap},
    {kKeyF6, &jump},
    {kKeyF7, &viewSize},
    {kKeyF8, &switchLayout},
    {kKeyF9, &switchRadix},
    {kKeyF10, &clearAll},
};

Outcome act(Kt7& kt, std::uint16_t key) {
  for (const EditorKey& k : kEditorKeys)
    if (k.code == key) return k.act(kt);
  enterData(kt, key);
  return Outcome::kStay;
}

}  // namespace

void runEditor(Kt7& kt) {
  placeEditCursor(kt);
  for (;;) {
    showCursor(kt, 1);
    std::uint16_t key = readKey(kt);
    showCursor(kt, 0);
    if (act(kt, key) == Outcome::kLeave) return;
  }
}

}  // namespace kt7
