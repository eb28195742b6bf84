// The write engine and the data verify: one transfer that streams the range's lane bytes to the
// programmer, paced by clear-to-send, while it watches for the programmer's letters.
#include <cstdio>
#include <cstring>

#include "buffer/buffer_store.h"
#include "core/kt7.h"
#include "link/command_link.h"
#include "link/line_wait.h"
#include "link/open_wait.h"
#include "link/serial_port.h"
#include "ops/byte_lanes.h"
#include "ops/engine_waits.h"
#include "ops/engines.h"
#include "ops/operation_screen.h"
#include "ops/range_command.h"
#include "screen/screen.h"

namespace kt7 {
namespace {

struct TransferForm {
  const char* operation;  // its name in a failure's report
  char command;
  const char* activity;
  const char* echoFirst;  // the echo differs from the command
  const char* echoSecond;
  bool (*passedOver)(int c);  // the programmer's busy letters
  bool addressInFailure;      // "l=" and the next buffer address before "NG : "
};

bool writeBusy(int c) {
  return c == 'W' || c == 'w';
}
bool verifyBusy(int c) {
  return c == 'v';
}

const TransferForm kWrite = {.operation = "WRITE",
                             .command = 'W',
                             .activity = "WRITING",
                             .echoFirst = "Can not execute.",
                             .echoSecond = "Pless any key.",
                             .passedOver = writeBusy,
                             .addressInFailure = true};
const TransferForm kVerify = {.operation = "VERIFY",
                              .command = 'V',
                              .activity = "VERIFYING",
                              .echoFirst = " Cannot execute!\n",
                              .echoSecond = "Press any key.",
                              .passedOver = verifyBusy,
                              .addressInFailure = false};

int transfer(Kt7& kt, std::int32_t start, std::int32_t end, std::int32_t bufferStart,
             const TransferForm& form) {
  AppState& s = kt.state;
  showActivity(kt, form.activity);
  if (s.WordDevice) end |= 1;
  drawProgressScale(kt, std::int64_t{end} - start + 1, (std::int64_t{end} - start) / kBarCells);
  const std::int64_t step = (std::int64_t{end} - start) * (s.BusSize / (s.WordDevice + 1)) / 40;
  std::int64_t threshold = step;

  const RangeCommand cmd = rangeCommand(form.command, start, end);
  const char* command = cmd.text;
  char reply[kReplySize];
  if (sendCommand(kt, command) != 0) return -1;
  if (readReply(kt, reply) != 0) return -1;
  if (std::strcmp(reply, command) != 0) {
    engineFailure(kt, form.operation, form.echoFirst, form.echoSecond);
    showTransferSum(kt);
    return -1;
  }
  if (readReply(kt, reply) != 0) return -1;
  if (reply[0] != 0x02 && reply[0] != 'Y') {
    showTransferSum(kt);
    return -1;
  }

  s.CheckSum = 0;
  const LaneWalk walk = laneWalk(s, start, end, bufferStart);
  std::int64_t addr = walk.first;
  threshold += addr;
  int cells = 0;
  int result = 0;
  // Waiting for clear-to-send and for the final letter has no limit of its own.
  OpenWait wait;
  beginOpenWait(kt, wait);
  LinePasses passes(kt);
  for (;;) {
    enginePass();
    bool sent = false;
    // The waits for room to send and for the final letter are open-ended.
    bool waiting = addr > walk.last;
    if (addr <= walk.last) {
      if (!isResident(kt, addr) && makeResident(kt, static_cast<std::int32_t>(addr)) != 0) {
        showTransferSum(kt);
        return -1;
      }
      if (!carrierPresent(kt)) {
        recoverLink(kt);
        result = -1;
        break;
      }
      // A full kernel queue (the programmer has stopped reading) holds the sender back as
      // clear-to-send does, for as long as the open wait allows.
      bool room = clearToSend(kt) != 0 && (readLineStatus(kt) & kLsrTransmitHoldingEmpty);
      waiting = !room;
      std::uint8_t byte = kt.store.window[addr - s.WindowStart];
      // A byte the line refused as it hung up was not sent: the carrier test sees the line gone.
      if (room && writeTransmitRegister(kt, byte)) {
        s.CheckSum = static_cast<std::uint16_t>(s.CheckSum + byte);
        countMoved(kt.progress, 1);
        addr = nextLaneAddress(walk, addr);
        if (addr >= threshold && cells < kBarCells) {
          drawBarCell(kt, cells++);
          threshold += step;
        }
        sent = true;
      }
    }
    if (rxCount(kt) != 0) {
      passes.busy();
      int c = rxGet(kt);
      openWaitActivity(kt, wait);
      if (form.passedOver(c)) continue;
      char rest[kReplySize] = {};
      if (c == 'T' || c == 'G') {
        if (readReply(kt, rest) != 0) result = -1;
        break;
      }
      if (c == 'F' || c == 'N') {
        // A reason cut short still shows what arrived of it.
        readReply(kt, rest);
        char verdict[kReplySize + 24] = {};
        if (form.addressInFailure)
          std::snprintf(verdict, sizeof verdict, "l=%06lX",
                        static_cast<unsigned long>(static_cast<std::uint32_t>(addr)));
        std::snprintf(verdict + std::strlen(verdict), sizeof verdict - std::strlen(verdict),
                      "NG : %s\n", rest);
        // A caller that wants every difference reads the chip back now, before the key wait.
        if (form.command == 'V' && c == 'N' && kt.hooks.verifyDiffers) kt.hooks.verifyDiffers(kt);
        engineFailure(kt, form.operation, verdict, "Press any key.");
        result = -1;
        break;
      }
      recoverLink(kt);
      result = -1;
      break;
    }
    if (sent) {
      openWaitActivity(kt, wait);
      passes.busy();
      continue;
    }
    const std::int64_t keyLook = wait.nextKeyLook;
    if (waiting && openWaitEnds(kt, wait)) {
      recoverLink(kt);
      result = -1;
      break;
    }
    // A pass that looked at the keys costs more than the idle ones after it: measure afresh.
    if (wait.nextKeyLook != keyLook)
      passes.busy();
    else
      passes.idle(kNoPassLimit, waiting ? wait.nextKeyLook : platform::kNoEvent);
  }
  if (makeCurrentAddressResident(kt) != 0) result = -1;
  showTransferSum(kt);
  return result;
}

}  // namespace

int writeEngine(Kt7& kt, std::int32_t start, std::int32_t end, std::int32_t bufferStart) {
  return transfer(kt, start, end, bufferStart, kWrite);
}

int verifyEngine(Kt7& kt, std::int32_t start, std::int32_t end, std::int32_t bufferStart) {
  return transfer(kt, start, end, bufferStart, kVerify);
}

}  // namespace kt7
