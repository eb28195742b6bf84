#include "app/screen_changes.h"

#include "core/kt7.h"
#include "platform/console/attributes.h"
#include "screen/main_screen.h"
#include "screen/screen.h"

namespace kt7 {
namespace {

using platform::kTextAttr;

void clearScreen(Kt7& kt) {
  clearWindow(kt, 1, 1, platform::kRows, platform::kColumns, kTextAttr);
}

}  // namespace

void drawMainScreen(Kt7& kt) {
  drawFrames(kt, kt.state.FullScreenEditor == 0);
  drawMenuLines(kt);
  drawStatusLabels(kt);
  runCommand(kt.hooks.commands.layoutView, kt, 19, 5);
  runCommand(kt.hooks.commands.redrawViewFromCurrent, kt);
}

void showMainScreen(Kt7& kt) {
  AppState& s = kt.state;
  s.FullScreenEditor = 0;
  s.FlexLayout = 0;
  s.DecimalRadix = 0;
  s.BytesPerLine = 16;
  clearScreen(kt);
  drawMainScreen(kt);
  runCommand(kt.hooks.commands.refreshStatusPanel, kt);
}

void showFullScreen(Kt7& kt) {
  AppState& s = kt.state;
  clearScreen(kt);
  s.FullScreenEditor = 1;
  s.FlexLayout = s.FlexSetting;
  s.BytesPerLine = s.FlexLayout == 1 ? s.ColumnsSetting : 16;
  s.DecimalRadix = s.DecimalSetting;
  runCommand(kt.hooks.commands.layoutView, kt, 3, static_cast<int>(s.LinesSetting));
  runCommand(kt.hooks.commands.redrawViewFromCurrent, kt);
}

void askToClearBuffer(Kt7& kt) {
  writeText(kt, 3, 4, "All data in buffer will be cleared! ", 35, kTextAttr);
  if (askYesNo(kt, 5, 4) == 0) runCommand(kt.hooks.commands.clearBuffer, kt);
}

}  // namespace kt7
