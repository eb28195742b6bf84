#include "ops/echo_check.h"

#include <cstring>

#include "core/kt7.h"
#include "link/command_link.h"
#include "ops/operation_screen.h"

namespace kt7 {

Echo sendEchoed(Kt7& kt, const char* command, const EchoRefusal& refusal) {
  char reply[kReplySize];
  if (sendCommand(kt, command) != 0 || readReply(kt, reply) != 0) return Echo::kNotSent;
  if (std::strcmp(reply, command) == 0) return Echo::kMatched;
  engineFailureAt(kt, refusal.row, refusal.operation, refusal.first, refusal.second);
  return Echo::kRefused;
}

}  // namespace kt7
