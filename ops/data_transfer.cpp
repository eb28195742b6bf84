// The write engine and the data verify: one transfer that streams the range's lane bytes to the
// programmer, paced by clear-to-send, while it watches for the programmer's letters.
#include <cstdio>
#include <cstring>
#include <exception>

#include "buffer/buffer_store.h"
#include "core/kt7.h"
#include "core/protocol_words.h"
#include "link/command_link.h"
#include "link/line_wait.h"
#include "link/open_wait.h"
#include "link/serial_port.h"
#include "ops/byte_lanes.h"
#include "ops/echo_check.h"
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
  return c == protocol::kWriting || c == protocol::kWritingToo;
}
bool verifyBusy(int c) {
  return c == protocol::kVerifying;
}

const TransferForm kWrite = {.operation = "WRITE",
                             .command = protocol::kWrite,
                             .activity = "WRITING",
                             .echoFirst = "Can not execute.",
                             .echoSecond = "Pless any key.",
                             .passedOver = writeBusy,
                             .addressInFailure = true};
const TransferForm kVerify = {.operation = "VERIFY",
                              .command = protocol::kVerify,
                              .activity = "VERIFYING",
                              .echoFirst = " Cannot execute!\n",
                              .echoSecond = "Press any key.",
                              .passedOver = verifyBusy,
                              .addressInFailure = false};

// The transfer asked for: the activity, the scale, the command with its echo and the
// programmer's go-ahead. False after a failure (the transfer sum shown where the engine shows
// it). `end` is made odd for a word device; `step` becomes the lane bytes of one bar cell.
bool beginTransfer(Kt7& kt, std::int32_t start, std::int32_t& end, const TransferForm& form,
                   std::int64_t& step) {
  showActivity(kt, form.activity);
  if (kt.device.WordDevice) end |= 1;
  drawProgressScale(kt, std::int64_t{end} - start + 1, bytesPerBarCell(std::int64_t{end} - start));
  step = bytesPerBarCell((std::int64_t{end} - start) *
                         (kt.device.BusSize / (kt.device.WordDevice + 1)));

  const RangeCommand cmd = rangeCommand(form.command, start, end);
  switch (sendEchoed(
      kt, cmd.text,
      {.operation = form.operation, .first = form.echoFirst, .second = form.echoSecond})) {
    case Echo::kNotSent:
      return false;
    case Echo::kRefused:
      showTransferSum(kt);
      return false;
    case Echo::kMatched:
      break;
  }
  char reply[kReplySize];
  if (readReply(kt, reply) != 0) return false;
  if (reply[0] != protocol::kStx && reply[0] != protocol::kWriteGoAhead) {
    showTransferSum(kt);
    return false;
  }
  return true;
}

OpenWait openWaitFromNow(Kt7& kt) {
  OpenWait wait;
  beginOpenWait(kt, wait);
  return wait;
}

// The programmer takes data bytes while the stream runs. A stream that a signal or a key wait
// with no key unwinds leaves the phase open for the shutdown, which ends it with its break; one
// that ended here (the programmer answered, or the link recovery broke it off) has closed it.
class DataPhase {
 public:
  explicit DataPhase(Kt7& kt) : kt_(kt) { kt_.serial.dataPhase = true; }
  ~DataPhase() {
    if (std::uncaught_exceptions() == 0) kt_.serial.dataPhase = false;
  }
  DataPhase(const DataPhase&) = delete;
  DataPhase& operator=(const DataPhase&) = delete;

 private:
  Kt7& kt_;
};

// The stream of a transfer that has begun: the lane bytes one by one as the line takes them,
// the bar as they go, and the programmer's letters as they come. Waiting for clear-to-send and
// for the final letter has no limit of its own (the open wait's rule ends it).
class TransferStream {
 public:
  TransferStream(Kt7& kt, const TransferForm& form, const LaneWalk& walk, std::int64_t step)
      : kt_(kt),
        form_(form),
        walk_(walk),
        step_(step),
        threshold_(step + walk.first),
        addr_(walk.first),
        wait_(openWaitFromNow(kt)),
        passes_(kt) {}

  // 0 once the programmer has passed the range; -1 after a failure (shown, or the link
  // recovered). The current address is made resident again and the transfer sum shown.
  int run() {
    DataPhase phase(kt_);
    for (;;) {
      enginePass();
      bool sent = false;
      // With every byte sent, the wait for the final letter.
      bool waiting = addr_ > walk_.last;
      if (addr_ <= walk_.last) {
        switch (offerNextByte()) {
          case Offer::kWindowFault:
            showTransferSum(kt_);
            return -1;
          case Offer::kCarrierLost:
            recoverLink(kt_);
            return finish(-1);
          case Offer::kSent:
            sent = true;
            break;
          case Offer::kNoRoom:
            waiting = true;
            break;
          case Offer::kRefused:
            break;
        }
      }
      if (rxCount(kt_) != 0) {
        passes_.busy();
        const int c = rxGet(kt_);
        openWaitActivity(kt_, wait_);
        if (form_.passedOver(c)) continue;
        // An answer before the last byte ends the stream here: nothing queued follows it. The
        // programmer takes commands again, whatever the answer's key wait brings.
        if (addr_ <= walk_.last) discardTransmitQueue(kt_);
        kt_.serial.dataPhase = false;
        return finish(answerTo(c));
      }
      if (sent) {
        openWaitActivity(kt_, wait_);
        passes_.busy();
        continue;
      }
      if (!idlePass(waiting)) {
        recoverLink(kt_);
        return finish(-1);
      }
    }
  }

 private:
  enum class Offer {
    kSent,         // the next byte went out
    kNoRoom,       // clear-to-send is low or the transmitter full: the byte waits
    kRefused,      // the line refused it as it hung up: the carrier test sees the line gone
    kCarrierLost,  // no carrier: nothing more can go
    kWindowFault,  // its window could not be made resident (the box was shown)
  };

  Offer offerNextByte() {
    if (!isResident(kt_, addr_) && makeResident(kt_, static_cast<std::int32_t>(addr_)) != 0)
      return Offer::kWindowFault;
    if (!carrierPresent(kt_)) return Offer::kCarrierLost;
    // A full kernel queue (the programmer has stopped reading) holds the sender back as
    // clear-to-send does, for as long as the open wait allows.
    const bool room = clearToSend(kt_) != 0 && (readLineStatus(kt_) & kLsrTransmitHoldingEmpty);
    if (!room) return Offer::kNoRoom;
    const std::uint8_t byte = *windowAt(kt_.store, addr_);
    if (!writeTransmitRegister(kt_, byte)) return Offer::kRefused;
    kt_.link.CheckSum = static_cast<std::uint16_t>(kt_.link.CheckSum + byte);
    countMoved(kt_.progress, 1);
    addr_ = nextLaneAddress(walk_, addr_);
    if (addr_ >= threshold_ && cells_ < kBarCells) {
      drawBarCell(kt_, cells_++);
      threshold_ += step_;
    }
    return Offer::kSent;
  }

  // The programmer's letter `c` (not a busy one) and the reply line after it: 0 for its
  // verdict that the range passed, else -1 after the failure was shown.
  int answerTo(int c) {
    char rest[kReplySize] = {};
    if (protocol::isDone(c)) return readReply(kt_, rest) != 0 ? -1 : 0;
    if (!protocol::isFailed(c)) {
      recoverLink(kt_);
      return -1;
    }
    // A reason cut short still shows what arrived of it.
    readReply(kt_, rest);
    char verdict[kReplySize + 24] = {};
    if (form_.addressInFailure)
      std::snprintf(verdict, sizeof verdict, "l=%06lX",
                    static_cast<unsigned long>(static_cast<std::uint32_t>(addr_)));
    std::snprintf(verdict + std::strlen(verdict), sizeof verdict - std::strlen(verdict),
                  "NG : %s\n", rest);
    // A caller that wants every difference reads the chip back now, before the key wait.
    if (form_.command == protocol::kVerify && c == protocol::kFailedN && kt_.hooks.verifyDiffers)
      kt_.hooks.verifyDiffers(kt_);
    return engineFailure(kt_, form_.operation, verdict, "Press any key.");
  }

  // A pass that found nothing to do. False when the open wait ends (while the stream waits).
  bool idlePass(bool waiting) {
    const std::int64_t keyLook = wait_.nextKeyLook;
    if (waiting && openWaitEnds(kt_, wait_)) return false;
    // A pass that looked at the keys costs more than the idle ones after it: measure afresh.
    if (wait_.nextKeyLook != keyLook)
      passes_.busy();
    else
      passes_.idle(kNoPassLimit, waiting ? wait_.nextKeyLook : platform::kNoEvent);
    return true;
  }

  int finish(int result) {
    if (makeCurrentAddressResident(kt_) != 0) result = -1;
    showTransferSum(kt_);
    return result;
  }

  Kt7& kt_;
  const TransferForm& form_;
  const LaneWalk& walk_;
  const std::int64_t step_;
  std::int64_t threshold_;
  std::int64_t addr_;
  int cells_ = 0;
  OpenWait wait_;
  LinePasses passes_;
};

int transfer(Kt7& kt, std::int32_t start, std::int32_t end, std::int32_t bufferStart,
             const TransferForm& form) {
  std::int64_t step = 0;
  if (!beginTransfer(kt, start, end, form, step)) return -1;
  kt.link.CheckSum = 0;
  const LaneWalk walk = laneWalk(kt.device, start, end, bufferStart);
  return TransferStream(kt, form, walk, step).run();
}

}  // namespace

int writeEngine(Kt7& kt, std::int32_t start, std::int32_t end, std::int32_t bufferStart) {
  return transfer(kt, start, end, bufferStart, kWrite);
}

int verifyEngine(Kt7& kt, std::int32_t start, std::int32_t end, std::int32_t bufferStart) {
  return transfer(kt, start, end, bufferStart, kVerify);
}

}  // namespace kt7
