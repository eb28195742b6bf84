#pragma once
// The operations that the main loop runs from its menu items and keys, gathered in one table so
// that the loop can be driven with stand-ins and each subsystem is wired in one place. A null
// entry does nothing.
#include <cstdint>
#include <string>

namespace kt7 {

struct Kt7;

struct Operations {
  // One command-line word of batch mode turned into settings and a KeyCode in CurrentKey.
  int (*runBatchCommand)(Kt7&, std::string& word) = nullptr;

  // Menu items. The chip operation flows return 0 on success.
  void (*selectRomType)(Kt7&) = nullptr;
  int (*blankCheckFlow)(Kt7&) = nullptr;
  int (*writeFlow)(Kt7&) = nullptr;
  int (*verifyFlow)(Kt7&) = nullptr;
  int (*readFlow)(Kt7&) = nullptr;
  int (*blankWriteVerifyFlow)(Kt7&) = nullptr;
  int (*writeVerifyFlow)(Kt7&) = nullptr;
  int (*readVerifyFlow)(Kt7&) = nullptr;
  void (*selectBusSize)(Kt7&) = nullptr;
  void (*selectVerifyVoltage)(Kt7&) = nullptr;
  void (*selectSpeed)(Kt7&) = nullptr;

  // Function keys: file dialogs, buffer commands, the editor's dialogs, erase and protect.
  int (*loadDialog)(Kt7&, const char* name, std::int32_t offset) = nullptr;
  int (*saveDialog)(Kt7&, const char* name, std::int32_t start, std::int32_t end) = nullptr;
  void (*moveCommand)(Kt7&, std::int32_t start, std::int32_t end) = nullptr;
  void (*fillCommand)(Kt7&, std::int32_t start, std::int32_t end) = nullptr;
  void (*swapCommand)(Kt7&, std::int32_t start, std::int32_t end) = nullptr;
  void (*jumpToAddress)(Kt7&) = nullptr;
  void (*matrixDialog)(Kt7&) = nullptr;
  int (*eraseFlow)(Kt7&) = nullptr;
  int (*protectFlow)(Kt7&) = nullptr;
  void (*clearBuffer)(Kt7&) = nullptr;

  // The buffer view and the editor.
  void (*runEditor)(Kt7&) = nullptr;
  void (*layoutView)(Kt7&, int firstRow, int lines) = nullptr;
  void (*redrawViewAroundCursor)(Kt7&) = nullptr;
  void (*redrawViewFromCurrent)(Kt7&) = nullptr;
  void (*normalizeCurrentAddress)(Kt7&) = nullptr;
  void (*drawEditHint)(Kt7&) = nullptr;

  void (*refreshStatusPanel)(Kt7&) = nullptr;
};

// The program's own operations: every entry that is built is wired here.
const Operations& programOperations();

// Calls an entry of the table when it is there; a missing one does nothing.
template <typename Fn, typename... Args>
void runOperation(Fn* fn, Kt7& kt, Args... args) {
  if (fn != nullptr) fn(kt, args...);
}

}  // namespace kt7
