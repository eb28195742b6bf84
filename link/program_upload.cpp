#include "link/program_upload.h"

#include <cstring>

#include "app/kt7.h"
#include "link/command_link.h"
#include "link/line_wait.h"
#include "link/serial_port.h"
#include "link/upload_images.h"
#include "screen/screen.h"

namespace kt7 {
namespace {

// The two message lines, three beeps and a key wait; the second line differs between a wrong
// echo ("Pless") and a refusal ("Press").
std::int16_t cannotExecute(Kt7& kt, const char* secondLine) {
  setTextPosition(kt, 13, 4);
  print(kt, "Can not execute.");
  setTextPosition(kt, 14, 4);
  print(kt, "%s", secondLine);
  tripleBeep(kt);
  readChar(kt);
  return -1;
}

}  // namespace

std::int16_t uploadProgram(Kt7& kt, std::int16_t selector) {
  const UploadImage* image = uploadImageFor(selector);
  return image ? uploadImage(kt, *image) : -1;
}

std::int16_t uploadImage(Kt7& kt, const UploadImage& image) {
  char answer[kReplySize];
  if (sendCommand(kt, image.header) != 0) return -1;
  if (readReply(kt, answer) != 0) return -1;
  if (std::strcmp(answer, image.header) != 0) return cannotExecute(kt, "Pless any key.");

  AppState& s = kt.state;
  s.CheckSum = 0;
  int sent = 0;
  LinePasses passes(kt);
  for (;;) {
    if (!carrierPresent(kt)) {
      recoverLink(kt);
      return -1;
    }
    // The transmitter is never waited for: the ring is looked at between any two bytes, so
    // that an early answer stops the stream at once.
    bool wrote = false;
    if (sent < image.size && clearToSend(kt) && (readLineStatus(kt) & kLsrTransmitHoldingEmpty)) {
      std::uint8_t byte = image.bytes[sent];
      writeTransmitRegister(kt, byte);
      s.CheckSum = static_cast<std::uint16_t>(s.CheckSum + byte);
      ++sent;
      wrote = true;
    }
    if (rxCount(kt) == 0) {
      if (wrote)
        passes.busy();
      else
        passes.idle();
      continue;
    }
    char rest[kReplySize];
    switch (rxGet(kt)) {
      case 'T':
      case 'G':
        readReply(kt, rest);
        return 0;
      case 'F':
      case 'N':
        readReply(kt, rest);
        return cannotExecute(kt, "Press any key.");
      default:
        recoverLink(kt);
        return -1;
    }
  }
}

}  // namespace kt7
