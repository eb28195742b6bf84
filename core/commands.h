#pragma once
// The commands that the menu items, the function keys and the editor run, in one table that
// app/ fills (programCommands) and the instance carries (Kt7::hooks.commands): the main loop,
// start-up and the editor each run a command through its entry, so that every prompt and screen
// change is written once and a test can put stand-ins in. An empty entry does nothing.
#include <cstdint>
#include <functional>
#include <string>

namespace kt7 {

struct Kt7;

struct Commands {
  // One command-line word of batch mode turned into settings and a KeyCode in CurrentKey.
  std::function<int(Kt7&, std::string& word)> runBatchCommand;

  // Menu items. The chip operation flows return 0 on success.
  std::function<void(Kt7&)> selectRomType;
  std::function<int(Kt7&)> blankCheckFlow;
  std::function<int(Kt7&)> writeFlow;
  std::function<int(Kt7&)> verifyFlow;
  std::function<int(Kt7&)> readFlow;
  std::function<int(Kt7&)> blankWriteVerifyFlow;
  std::function<int(Kt7&)> writeVerifyFlow;
  std::function<int(Kt7&)> readVerifyFlow;
  std::function<void(Kt7&)> selectBusSize;
  std::function<void(Kt7&)> selectVerifyVoltage;
  std::function<void(Kt7&)> selectSpeed;

  // Function keys: file dialogs, buffer commands, the editor's dialogs, erase and protect.
  std::function<int(Kt7&, const char* name, std::int32_t offset)> loadDialog;
  std::function<int(Kt7&, const char* name, std::int32_t start, std::int32_t end)> saveDialog;
  std::function<void(Kt7&, std::int32_t start, std::int32_t end)> moveCommand;
  std::function<void(Kt7&, std::int32_t start, std::int32_t end)> fillCommand;
  std::function<void(Kt7&, std::int32_t start, std::int32_t end)> swapCommand;
  std::function<void(Kt7&)> jumpToAddress;
  std::function<void(Kt7&)> matrixDialog;
  std::function<int(Kt7&)> eraseFlow;
  std::function<int(Kt7&)> protectFlow;
  std::function<void(Kt7&)> clearBuffer;
  // F10's question "All data in buffer will be cleared!", and the clear when it is answered yes.
  std::function<void(Kt7&)> askToClearBuffer;

  // The buffer view and the editor.
  std::function<void(Kt7&)> runEditor;
  std::function<void(Kt7&, int firstRow, int lines)> layoutView;
  std::function<void(Kt7&)> redrawViewAroundCursor;
  std::function<void(Kt7&)> redrawViewFromCurrent;
  std::function<void(Kt7&)> normalizeCurrentAddress;
  std::function<void(Kt7&)> drawEditHint;
  // The whole screen given to the view in the operator's layout, and the main screen again with
  // the view back in the panel.
  std::function<void(Kt7&)> showFullScreen;
  std::function<void(Kt7&)> showMainScreen;

  std::function<void(Kt7&)> refreshStatusPanel;
};

// Runs an entry of the table when it is there; a missing one does nothing.
template <typename Fn, typename... Args>
void runCommand(const std::function<Fn>& fn, Kt7& kt, Args... args) {
  if (fn) fn(kt, args...);
}

}  // namespace kt7
