#include "link/program_upload.h"

#include <cstring>
#include <exception>

#include "core/link_context.h"
#include "link/command_link.h"
#include "link/line_wait.h"
#include "link/open_wait.h"
#include "link/serial_port.h"
#include "link/upload_images.h"
#include "screen/message_box.h"

namespace kt7 {
namespace {

// The two message lines, three beeps and a key wait; the second line differs between a wrong
// echo ("Pless") and a refusal ("Press").
constexpr MessageBox kCannotExecuteBox = {
    .row = 13, .col = 4, .tripleBeep = true, .wait = BoxKeyWait::kCharacter};

std::int16_t cannotExecute(LinkContext& kt, const char* secondLine) {
  showMessageBox(kt, kCannotExecuteBox, {"Can not execute.", secondLine});
  return -1;
}

}  // namespace

std::int16_t uploadProgram(LinkContext& kt, std::int16_t selector) {
  const UploadImage* image = uploadImageFor(selector);
  return image ? uploadImage(kt, *image) : -1;
}

std::int16_t uploadImage(LinkContext& kt, const UploadImage& image) {
  char answer[kReplySize];
  if (sendCommand(kt, image.header) != 0) return -1;
  if (readReply(kt, answer) != 0) return -1;
  if (std::strcmp(answer, image.header) != 0) return cannotExecute(kt, "Pless any key.");

  LinkState& s = kt.link;
  s.CheckSum = 0;
  int sent = 0;
  // The programmer takes image bytes until its answer: a signal that unwinds the upload leaves
  // the data phase open for the shutdown, which ends it with its break.
  struct Phase {
    LinkContext& kt;
    explicit Phase(LinkContext& k) : kt(k) { kt.serial.dataPhase = true; }
    ~Phase() {
      if (std::uncaught_exceptions() == 0) kt.serial.dataPhase = false;
    }
  } phase(kt);
  // Clear-to-send and the final letter may take as long as the programmer needs, but Esc, or a
  // long silence where no key can come, ends the wait.
  OpenWait wait;
  beginOpenWait(kt, wait);
  LinePasses passes(kt);
  for (;;) {
    if (!carrierPresent(kt)) {
      recoverLink(kt);
      return -1;
    }
    // Waiting means clear-to-send is low, or every byte is out and the letter is due.
    bool waiting = sent >= image.size;
    // The transmitter is never waited for: the ring is looked at between any two bytes, so
    // that an early answer stops the stream at once.
    bool wrote = false;
    if (sent < image.size && !clearToSend(kt)) {
      waiting = true;
    } else if (sent < image.size && (readLineStatus(kt) & kLsrTransmitHoldingEmpty)) {
      std::uint8_t byte = image.bytes[sent];
      // A byte refused by a line that hung up is not counted; the carrier test ends the upload.
      if (writeTransmitRegister(kt, byte)) {
        s.CheckSum = static_cast<std::uint16_t>(s.CheckSum + byte);
        ++sent;
        wrote = true;
        openWaitActivity(kt, wait);
      }
    }
    if (rxCount(kt) == 0) {
      const std::int64_t keyLook = wait.nextKeyLook;
      if (waiting && openWaitEnds(kt, wait)) {
        recoverLink(kt);
        return -1;
      }
      // The jump over idle passes stops where the open wait next looks at the keys, so that it
      // looks at the same times as pass by pass; a pass that looked costs more than the idle
      // ones after it, so the next pass is measured afresh.
      if (wrote || wait.nextKeyLook != keyLook)
        passes.busy();
      else
        passes.idle(kNoPassLimit, waiting ? wait.nextKeyLook : platform::kNoEvent);
      continue;
    }
    char rest[kReplySize];
    // An answer before the last byte ends the upload here: nothing queued follows it.
    if (sent < image.size) discardTransmitQueue(kt);
    kt.serial.dataPhase = false;
    switch (rxGet(kt)) {
      case protocol::kDoneT:
      case protocol::kDoneG:
        readReply(kt, rest);
        return 0;
      case protocol::kFailedF:
      case protocol::kFailedN:
        readReply(kt, rest);
        return cannotExecute(kt, "Press any key.");
      default:
        recoverLink(kt);
        return -1;
    }
  }
}

}  // namespace kt7
