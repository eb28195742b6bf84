#include "screen/message_box.h"

#include <iterator>

#include "platform/console/attributes.h"
#include "screen/failure_note.h"
#include "screen/screen.h"

namespace kt7 {
namespace {

bool isArea(const BoxArea& a) {
  return a.bottom >= a.top && a.right >= a.left;
}

void clearArea(ScreenContext& kt, const BoxArea& a) {
  if (isArea(a)) clearWindow(kt, a.top, a.left, a.bottom, a.right, platform::kTextAttr);
}

}  // namespace

void showMessageBox(ScreenContext& kt, const MessageBox& box,
                    std::initializer_list<const char*> lines) {
  clearArea(kt, box.clear);
  const BoxArea& rim = box.rim;
  if (isArea(rim))
    paintFrame(kt, rim.top, rim.left, rim.right - rim.left + 1, rim.bottom - rim.top + 1,
               box.rimColour);
  int row = box.row;
  for (const char* line : lines) {
    setTextPosition(kt, row++, box.col);
    print(kt, "%s", line);
  }
  // Every box ends with the line that asks for the key; at most three lines come before it.
  const char* said[3] = {nullptr, nullptr, nullptr};
  std::size_t n = 0;
  for (const char* line : lines)
    if (n + 1 < lines.size() && n < std::size(said)) said[n++] = line;
  noteFailure(kt, box.failureOf, {said[0], said[1], said[2]});
  if (box.tripleBeep) tripleBeep(kt);
  if (box.wait == BoxKeyWait::kCharacter)
    readChar(kt);
  else
    readKey(kt);
  if (box.clearAfter) clearArea(kt, box.clear);
}

}  // namespace kt7
