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

int showLoadMessages(Kt7& kt, bool dataIgnored, bool badRecord) {
  int row = kLoadMessageRow;
  if (dataIgnored) {
    printAt(kt, row++, "Buffer overfllow.");
    printAt(kt, row++, "Over fllow data was ignored.");
  }
  if (badRecord) printAt(kt, row++, "Bad record type.");
  return row - kLoadMessageRow;
}

void waitUnderMessages(Kt7& kt, int row) {
  printAt(kt, row, "Press any key.");
  readKey(kt);
}

}  // namespace kt7
