/*
 * Sounds the Linux console's tone while it can, and after the first refusal rings the bell
 * instead, once for each switch to on.
 */
#include "platform/terminal/terminal_speaker.h"

#include "platform/terminal/linux_console.h"
#include "platform/terminal/tty_io.h"

namespace kt7::platform {
namespace {
constexpr int kToneHz = 850;
}

TerminalSpeaker::TerminalSpeaker(int fd, bool linuxConsole,
                                 const std::optional<std::string>& beepSetting)
    : fd_(fd), linuxConsole_(linuxConsole), silent_(beepSetting && *beepSetting == "off") {}

TerminalSpeaker::~TerminalSpeaker() {
  // Still set when switching the tone off was refused, so the stop is tried once more here.
  if (sounding_) linuxTone(fd_, 0);
}

void TerminalSpeaker::tone(bool on) {
  if (silent_) return;
  if (linuxConsole_) {
    if (linuxTone(fd_, on ? kToneHz : 0)) {
      sounding_ = on;
      return;
    }
    linuxConsole_ = false;  // the console refused (not its owner): the bell it is
  }
  if (on) writeAll(fd_, "\a");
}

}  // namespace kt7::platform
