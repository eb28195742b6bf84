#pragma once
// The operations that start-up and the main loop run from its menu items and keys, gathered in
// one table so that both can be driven with stand-ins and each subsystem is wired in one place.
// An entry may carry a context of its own (a test's recorder, say); an empty entry does nothing.
#include <cstdint>
#include <functional>
#include <string>

namespace kt7 {

struct Kt7;

struct Operations {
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

  // The buffer view and the editor.
  std::function<void(Kt7&)> runEditor;
  std::function<void(Kt7&, int firstRow, int lines)> layoutView;
  std::function<void(Kt7&)> redrawViewAroundCursor;
  std::function<void(Kt7&)> redrawViewFromCurrent;
  std::function<void(Kt7&)> normalizeCurrentAddress;
  std::function<void(Kt7&)> drawEditHint;

  std::function<void(Kt7&)> refreshStatusPanel;
};

// The program's own operations: every entry that is built is wired here.
const Operations& programOperations();

// Calls an entry of the table when it is there; a missing one does nothing.
template <typename Fn, typename... Args>
void runOperation(const std::function<Fn>& fn, Kt7& kt, Args... args) {
  if (fn) fn(kt, args...);
}

}  // namespace kt7
