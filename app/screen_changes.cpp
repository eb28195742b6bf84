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
  drawFrames(kt, kt.screen.FullScreenEditor == 0);
  drawMenuLines(kt);
  drawStatusLabels(kt);
  runCommand(kt.hooks.commands.layoutView, kt, 19, 5);
  runCommand(kt.hooks.commands.redrawViewFromCurrent, kt);
}

void showMainScreen(Kt7& kt) {
  kt.screen.FullScreenEditor = 0;
  kt.view.FlexLayout = 0;
  kt.view.DecimalRadix = 0;
  kt.view.BytesPerLine = 16;
  clearScreen(kt);
  drawMainScreen(kt);
  runCommand(kt.hooks.commands.refreshStatusPanel, kt);
}

void showFullScreen(Kt7& kt) {
  clearScreen(kt);
  kt.screen.FullScreenEditor = 1;
  kt.view.FlexLayout = kt.view.FlexSetting;
  kt.view.BytesPerLine = kt.view.FlexLayout == 1 ? kt.view.ColumnsSetting : 16;
  kt.view.DecimalRadix = kt.view.DecimalSetting;
  runCommand(kt.hooks.commands.layoutView, kt, 3, static_cast<int>(kt.view.LinesSetting));
  runCommand(kt.hooks.commands.redrawViewFromCurrent, kt);
}

void askToClearBuffer(Kt7& kt) {
  writeText(kt, 3, 4, "All data in buffer will be cleared! ", 35, kTextAttr);
  if (askYesNo(kt, 5, 4) == 0) runCommand(kt.hooks.commands.clearBuffer, kt);
}

}  // namespace kt7
