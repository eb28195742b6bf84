// The read of a programmer in block mode: blocks that end where the ROM address meets BlockMask,
// each acknowledged with "g" or asked again with "n" after a line error or a time-out, within an
// allowance of errors; "e" ends the read and "q" gives it up.

#include "buffer/buffer_store.h"
#include "core/kt7.h"
#include "link/command_link.h"
#include "link/serial_port.h"
#include "link/tick_counter.h"
#include "ops/byte_lanes.h"
#include "ops/engine_waits.h"
#include "ops/engines.h"
#include "ops/operation_screen.h"
#include "ops/range_command.h"
#include "ops/read_steps.h"

namespace kt7 {
namespace {

// Time limits in delay units of about 1.1 ms.
constexpr std::uint32_t kFirstByteUnits = 300;
constexpr std::uint32_t kNextByteUnits = 6;
constexpr std::uint32_t kAfterBlockUnits = 100;
constexpr std::uint32_t kAfterRetryUnits = 7;
constexpr int kFirstAllowance = 10;
constexpr int kBlockAllowance = 50;

}  // namespace

int blockReadEngine(Kt7& kt, std::int32_t start, std::int32_t end, std::int32_t bufferStart) {
  AppState& s = kt.state;
  const std::int64_t chunk = (std::int64_t{s.DeviceEnd} + 1) / 40;
  std::int64_t threshold = chunk;
  const bool fine = chunk < s.BlockMask;
  int cells = 0;
  int result = 0;
  // The buffer panel and the checksum, then whatever is still arriving is dropped.
  auto finish = [&] {
    showRead(kt, result);
    while (rxCount(kt) != 0) rxGet(kt);
    return result;
  };
  LaneWalk walk;
  if (!beginRead(kt, start, end, bufferStart, walk)) {
    result = -1;
    return finish();
  }
  std::int64_t addr = walk.first;

  const RangeCommand cmd = rangeCommand('R', start, end);
  const char* command = cmd.text;
  char reply[kReplySize];
  for (int tries = 3;;) {
    reply[0] = 0;
    if (sendCommand(kt, command) != 0) return -1;
    if (readLine(kt, reply) != 0 && reply[0] == 0 && tries > 0) {
      --tries;
      pingProgrammer(kt);
      delayUnits(kt, 10);
      continue;
    }
    break;
  }
  // Any echo that is not empty will do; its text is not compared.
  if (reply[0] == 0) {
    result = engineFailure(kt, "READ", " Cannot execute!\n", "Press any key.");
    return finish();
  }
  if (sendCommand(kt, "Y") != 0) return -1;

  const std::uint32_t unit = static_cast<std::uint32_t>(s.DelayCalibration);
  const int mask = s.BlockMask;
  std::int64_t count = start, blockStartCount = start;
  std::int64_t blockStartAddr = addr;
  std::uint32_t wait = unit * kFirstByteUnits;
  s.CheckSum = 0;
  std::uint16_t blockSum = 0;
  int allowance = kFirstAllowance;

  // A time-out or a line error: the block again, or "q" when the allowance is used up.
  auto retryOrGiveUp = [&]() -> bool {
    if (--allowance == 0) {
      if (carrierPresent(kt)) sendChar(kt, 'q');
      showLinkError(kt);
      result = -1;
      return false;
    }
    count = blockStartCount;
    addr = blockStartAddr;
    blockSum = 0;
    wait = unit * kAfterRetryUnits;
    sendChar(kt, 'n');
    return true;
  };

  while (count <= end) {
    enginePass();
    if (!pollForByte(kt, wait)) {
      if (!retryOrGiveUp()) break;
      continue;
    }
    if (!isResident(kt, addr)) {
      s.WindowDirty = 1;
      if (makeResident(kt, static_cast<std::int32_t>(addr)) != 0) {
        result = -1;
        return finish();
      }
    }
    std::uint8_t b = static_cast<std::uint8_t>(rxGet(kt));
    kt.store.window[addr - s.WindowStart] = b;
    blockSum = static_cast<std::uint16_t>(blockSum + b);
    addr = nextLaneAddress(walk, addr);
    wait = unit * kNextByteUnits;
    if ((count & 0xFF & mask) != mask) {
      ++count;
      continue;
    }
    if (lineErrors(kt) != 0) {
      clearLineErrors(kt);
      if (!retryOrGiveUp()) break;
      continue;
    }
    if (count < end) {
      countMoved(kt.progress, count + 1 - blockStartCount);
      blockStartCount = count + 1;
      blockStartAddr = addr;
      sendChar(kt, 'g');
      s.CheckSum = static_cast<std::uint16_t>(s.CheckSum + blockSum);
      blockSum = 0;
      wait = unit * kAfterBlockUnits;
      allowance = kBlockAllowance;
    }
    threshold -= mask + 1;
    if (threshold <= 0) {
      if (fine) {
        const std::int64_t target = (count + 1) * 40 / (std::int64_t{s.DeviceEnd} + 1);
        while (cells < target && cells < kBarCells) {
          drawBarCell(kt, cells++);
          threshold += chunk;
        }
      } else if (cells < kBarCells) {
        drawBarCell(kt, cells++);
        threshold += chunk;
      }
    }
    ++count;
  }
  if (count == std::int64_t{end} + 1) {
    sendChar(kt, 'e');
    countMoved(kt.progress, count - blockStartCount);
    s.CheckSum = static_cast<std::uint16_t>(s.CheckSum + blockSum);
  }
  result = afterRead(kt, result);
  return finish();
}

}  // namespace kt7
