#include "app/commands.h"

#include "app/batch_command.h"
#include "app/screen_changes.h"
#include "buffer/buffer_commands.h"
#include "buffer/buffer_store.h"
#include "catalogue/rom_type_menu.h"
#include "catalogue/settings_dialogs.h"
#include "catalogue/status_panel.h"
#include "core/kt7.h"
#include "editor/buffer_view.h"
#include "editor/editor.h"
#include "files/file_dialogs.h"
#include "link/speed.h"
#include "ops/blank_erase_protect_flows.h"
#include "ops/flows.h"

namespace kt7 {

const Commands& programCommands() {
  static const Commands commands = [] {
    Commands o;
    o.runBatchCommand = &runBatchCommand;
    o.refreshStatusPanel = &refreshStatusPanel;
    o.selectRomType = &selectRomType;
    o.selectSpeed = &selectSpeed;
    o.selectBusSize = &selectBusSize;
    o.selectVerifyVoltage = &selectVerifyVoltage;
    o.blankCheckFlow = &blankCheckFlow;
    o.writeFlow = &writeFlow;
    o.verifyFlow = &verifyFlow;
    o.readFlow = &readFlow;
    o.blankWriteVerifyFlow = &blankWriteVerifyFlow;
    o.writeVerifyFlow = &writeVerifyFlow;
    o.readVerifyFlow = &readVerifyFlow;
    o.loadDialog = &loadDialog;
    o.saveDialog = &saveDialog;
    o.moveCommand = &moveCommand;
    o.fillCommand = &fillCommand;
    o.swapCommand = [](Kt7& kt, std::int32_t start, std::int32_t end) {
      swapCommand(kt, kt.state.BatchMode == 1, start, end);
    };
    o.clearBuffer = &clearBuffer;
    o.eraseFlow = &eraseFlow;
    o.protectFlow = &protectFlow;
    o.jumpToAddress = &jumpToAddress;
    o.matrixDialog = &matrixDialog;
    o.runEditor = &runEditor;
    o.layoutView = &layoutView;
    o.redrawViewAroundCursor = &redrawViewAroundCursor;
    o.redrawViewFromCurrent = &redrawViewFromCurrent;
    o.normalizeCurrentAddress = &normalizeCurrentAddress;
    o.drawEditHint = &drawEditHint;
    o.askToClearBuffer = &askToClearBuffer;
    o.showFullScreen = &showFullScreen;
    o.showMainScreen = &showMainScreen;
    return o;
  }();
  return commands;
}

}  // namespace kt7
