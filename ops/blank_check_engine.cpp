// The blank check: the range sent, its echo, the go-ahead, and the verdict the programmer gives
// when it has read the range, however long that takes.
#include <cstdio>

#include "core/kt7.h"
#include "core/protocol_words.h"
#include "link/command_link.h"
#include "ops/blank_erase_protect_engines.h"
#include "ops/echo_check.h"
#include "ops/operation_screen.h"
#include "ops/range_command.h"

namespace kt7 {

int blankCheckEngine(Kt7& kt, std::int32_t start, std::int32_t end) {
  if (kt.device.WordDevice) end |= 1;
  const RangeCommand cmd = rangeCommand(protocol::kBlankCheck, start, end);
  // No bar: a report off the screen hears of its start and its end.
  beginBarlessProgress(kt, "BLANK CHECKKING", std::int64_t{end} - start + 1);
  // Rows 8 and 9: the blank check has no scale below to keep clear.
  if (sendEchoed(kt, cmd.text, {.operation = "BLANK CHECK", .row = 8}) != Echo::kMatched) return -1;
  showActivity(kt, "BLANK CHECKKING");
  char reply[kReplySize];
  if (sendCommand(kt, protocol::kGoAhead) != 0) return -1;
  if (readReplyCarrier(kt, reply) != 0) return -1;
  if (protocol::isDone(reply[0])) return 0;
  char verdict[kReplySize + 8];
  std::snprintf(verdict, sizeof verdict, "NG : %s\n", reply[0] != 0 ? reply + 1 : reply);
  return engineFailure(kt, "BLANK CHECK", verdict, "Press any key.");
}

}  // namespace kt7
