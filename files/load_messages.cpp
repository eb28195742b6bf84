#include "files/load_messages.h"

#include "core/kt7.h"
#include "screen/screen.h"

namespace kt7 {
namespace {

void printAt(Kt7& kt, int row, const char* text) {
  setTextPosition(kt, row, 4);
  print(kt, "%s", text);
}

}  // namespace

void showIgnoredData(Kt7& kt, int row) {
  printAt(kt, row, "Buffer overfllow.");
  printAt(kt, row + 1, "Over fllow data was ignored.");
}

void showBadRecord(Kt7& kt, int row) {
  printAt(kt, row, "Bad record type.");
}

void waitUnderMessages(Kt7& kt, int row) {
  printAt(kt, row, "Press any key.");
  readKey(kt);
}

}  // namespace kt7
