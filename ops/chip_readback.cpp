#include "ops/chip_readback.h"

#include <algorithm>
#include <cstring>

#include "core/kt7.h"
#include "core/protocol_words.h"
#include "link/command_link.h"
#include "link/link_recovery.h"
#include "link/serial_port.h"
#include "ops/engine_waits.h"
#include "ops/range_command.h"

namespace kt7 {
namespace {

// As the stream read: a silence this long means the programmer has stopped.
std::int64_t silenceNs(const LinkState& s) {
  const std::int64_t characters = 2048 * 10 * 1'000'000'000LL / std::max(1, s.LinkSpeed);
  return std::max<std::int64_t>(2'000'000'000, characters);
}

constexpr int kBlockRetries = 50;

}  // namespace

int readChipBack(Kt7& kt, std::int32_t start, std::int32_t end, std::vector<std::uint8_t>& bytes) {
  LinkState& s = kt.link;
  bytes.clear();
  if (kt.device.WordDevice) end |= 1;
  const RangeCommand cmd = rangeCommand(protocol::kRead, start, end);
  char reply[kReplySize];
  if (sendCommand(kt, cmd.text) != 0 || readReply(kt, reply) != 0) return -1;
  // In block mode any echo will do, as in the block read.
  bool echoed = s.BlockModeOn ? reply[0] != 0 : std::strcmp(reply, cmd.text) == 0;
  if (!echoed || sendCommand(kt, protocol::kGoAhead) != 0) return -1;

  const bool blocks = s.BlockModeOn != 0;
  const int mask = s.BlockMask;
  const std::int64_t silence = silenceNs(s);
  std::int64_t count = start, blockStart = start;
  int retries = kBlockRetries;
  bytes.reserve(static_cast<std::size_t>(std::int64_t{end} - start + 1));
  while (count <= end) {
    enginePass();
    if (!waitForByteUntil(kt, kt.clock.now() + silence)) {
      resetLink(kt, LinkReset::kQuietly);
      return -1;
    }
    bytes.push_back(static_cast<std::uint8_t>(rxGet(kt)));
    if (!blocks || ((count & 0xFF & mask) != mask && count < end)) {
      ++count;
      continue;
    }
    // The end of a block: asked again after a line error, else acknowledged.
    if (lineErrors(kt) != 0 && retries-- > 0) {
      clearLineErrors(kt);
      bytes.resize(static_cast<std::size_t>(blockStart - start));
      count = blockStart;
      sendChar(kt, protocol::kBlockAgain);
      continue;
    }
    ++count;
    blockStart = count;
    sendChar(kt, count > end ? protocol::kEndBlocks : protocol::kNextBlock);
  }
  return 0;
}

}  // namespace kt7
