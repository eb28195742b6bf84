// The stream read: the chip's bytes of the range in one continuous stream, stored at the byte
// lanes straight into the buffer's window; RTS holds the programmer back while the window moves.
#include <algorithm>

#include "buffer/buffer_store.h"
#include "core/kt7.h"
#include "core/protocol_words.h"
#include "link/command_link.h"
#include "link/link_recovery.h"
#include "link/serial_port.h"
#include "link/tick_counter.h"
#include "ops/byte_lanes.h"
#include "ops/echo_check.h"
#include "ops/engine_waits.h"
#include "ops/engines.h"
#include "ops/operation_screen.h"
#include "ops/range_command.h"
#include "ops/read_check.h"
#include "ops/read_steps.h"

namespace kt7 {
namespace {

// The programmer sends a read without pauses of its own, faster than the line; a silence this
// long means it has stopped. Two seconds is far beyond any gap of a working stream and short
// enough for an operator; slow speeds get the time of 2,048 characters (two rings' worth), so
// that the limit never comes near the time the bytes themselves take.
std::int64_t streamSilenceNs(const LinkState& s) {
  const std::int64_t characters = 2048 * 10 * 1'000'000'000LL / std::max(1, s.LinkSpeed);
  return std::max<std::int64_t>(2'000'000'000, characters);
}

// Both ends back at 9,600 bits per second after the stream stopped, and the programmer greeted.
void resetAfterSilence(Kt7& kt) {
  showLinkError(kt);
  sendLine(kt, protocol::speedCommand(protocol::kSpeedCode9600, protocol::kSpeedSwitch).text);
  waitTicks(kt, 1);
  portToFirstSpeed(kt);
  if (greetProgrammer(kt) == Greeting::kAcknowledged) return;
  sendBreak(kt);
  drainRing(kt);
  pingProgrammer(kt);
}

// The stream of start..end into the buffer along `walk`; `sum` becomes the sum of the bytes
// stored, and a cell is drawn for every `blockLen` of them when `cells` is given.
ReadTransfer receiveStream(Kt7& kt, std::int32_t start, std::int32_t end, const LaneWalk& walk,
                           std::uint16_t& sum, int* cells) {
  const std::int64_t blockLen = bytesPerBarCell(kt.device.DeviceEnd);
  std::int64_t addr = walk.first;
  const RangeCommand cmd = rangeCommand(protocol::kRead, start, end);
  switch (sendEchoed(kt, cmd.text, {.operation = "READ"})) {
    case Echo::kNotSent:
      return ReadTransfer::kNotSent;
    case Echo::kRefused:
      return ReadTransfer::kFailed;
    case Echo::kMatched:
      break;
  }
  if (sendCommand(kt, protocol::kGoAhead) != 0) return ReadTransfer::kNotSent;

  std::int64_t count = start;
  sum = 0;
  const std::int64_t silence = streamSilenceNs(kt.link);
  std::int64_t deadline = kt.clock.now() + silence;
  while (count <= end) {
    enginePass();
    int waiting = rxCount(kt);
    if (waiting == 0) {
      // A line that has hung up brings nothing more: no need to wait out the silence.
      if (!waitForByteUntil(kt, deadline)) break;
      continue;
    }
    for (int i = 0; i < waiting && count <= end; ++i) {
      if (!isResident(kt, addr)) {
        // The programmer pauses while the window goes to disk; the ring takes what is on its way.
        clearRts(kt);
        int moved = makeResident(kt, static_cast<std::int32_t>(addr));
        setRts(kt);
        if (moved != 0) return ReadTransfer::kFailed;
      }
      std::uint8_t b = static_cast<std::uint8_t>(rxGet(kt));
      *windowForWrite(kt, addr) = b;
      sum = static_cast<std::uint16_t>(sum + b);
      countMoved(kt.progress, 1);
      addr = nextLaneAddress(walk, addr);
      if (cells && blockLen > 0 && (count + 1) % blockLen == 0 && *cells < kBarCells)
        drawBarCell(kt, (*cells)++);
      ++count;
    }
    deadline = kt.clock.now() + silence;
  }
  // The stream has no letters of its own: a line error is seen only here.
  if (lineErrors(kt) != 0) {
    clearLineErrors(kt);
    kt.readCheck.lineTrouble = true;
  }
  if (count > end) return ReadTransfer::kComplete;
  resetAfterSilence(kt);
  return ReadTransfer::kStopped;
}

}  // namespace

int readEngine(Kt7& kt, std::int32_t start, std::int32_t end, std::int32_t bufferStart) {
  int cells = 0;
  // A block read again for the check comes as a stream of its own, without the bar.
  return runRead(kt, start, end, bufferStart, cells, &receiveStream);
}

}  // namespace kt7
