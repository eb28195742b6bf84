#include "ops/event_operation.h"

#include <cstdio>

#include "core/kt7.h"
#include "core/protocol_words.h"
#include "link/command_link.h"
#include "link/open_wait.h"
#include "link/serial_port.h"
#include "ops/engine_waits.h"
#include "ops/operation_screen.h"
#include "platform/console/attributes.h"
#include "screen/screen.h"

namespace kt7 {
namespace {

// The bar's columns: cells are drawn only left of column 40, so a bar counted by events can
// leave its last cells empty.
constexpr int kFirstColumn = 3;
constexpr int kLastEventColumn = 39;

void halfBar(Kt7& kt, int column) {
  char cells[kBarCells / 2 + 1];
  for (int i = 0; i < kBarCells / 2; ++i) cells[i] = static_cast<char>(0xDB);
  cells[kBarCells / 2] = 0;
  setTextPosition(kt, 11, column);
  print(kt, "%s", cells);
}

struct EventBar {
  float step;
  int col = kFirstColumn;
  float acc = 0.0f;

  void advance(Kt7& kt) {
    int upTo = col + 1;
    if (step > 0) {
      acc += step;
      upTo = static_cast<int>(acc);
    }
    for (; col < upTo; ++col)
      if (col <= kLastEventColumn) drawBarCell(kt, col - kFirstColumn);
  }
};

}  // namespace

int runEventOperation(Kt7& kt, const EventOperation& op) {
  showCursor(kt, 0);
  char blanks[64];
  std::snprintf(blanks, sizeof blanks, "%*s", op.blankCells, "");
  for (int row : {4, 5, 6, 8}) writeText(kt, row, 4, blanks, op.blankCells, platform::kTextAttr);
  // The greeting before the command must be answered with exactly ACK.
  if (greetProgrammer(kt, {.recovers = true, .ackAlone = true}) != Greeting::kAcknowledged)
    return -1;
  setTextPosition(kt, 6, 4);
  print(kt, "%s", op.activity);
  drawProgressScale(kt, op.bytes, bytesPerBarCell(op.bytes));
  if (sendCommand(kt, op.command) != 0) return -1;
  if (op.firstHalfAtStart) halfBar(kt, kFirstColumn);

  EventBar bar{op.step};
  // The programmer takes as long as the chip needs; only the open wait's rule ends the wait.
  OpenWait wait;
  beginOpenWait(kt, wait);
  for (;;) {
    enginePass();
    if (!waitForByteUntil(kt, wait.nextKeyLook)) {
      if (openWaitEnds(kt, wait)) {
        recoverLink(kt);
        return -1;
      }
      continue;
    }
    int c = rxGet(kt);
    openWaitActivity(kt, wait);
    if (c == protocol::kEvent) {
      bar.advance(kt);
      continue;
    }
    char rest[kReplySize] = {};
    if (protocol::isDone(c)) {
      int result = readReply(kt, rest) == 0 ? 0 : -1;
      if (op.secondHalfAtEnd) halfBar(kt, kFirstColumn + kBarCells / 2);
      return result;
    }
    if (protocol::isFailed(c)) {
      // A reason cut short still shows what arrived of it.
      readReply(kt, rest);
      char text[kReplySize + 8];
      std::snprintf(text, sizeof text, "NG : %s\n", rest);
      return engineFailure(kt, op.operation, text, "Press any key.");
    }
    recoverLink(kt);
    return -1;
  }
}

}  // namespace kt7
