#pragma once
// The speaker on a terminal: the Linux console's own 850 Hz tone for exactly as long as it is
// on, elsewhere the terminal's bell when it goes on. KT7_BEEP=off silences it.
#include <optional>
#include <string>

#include "platform/console/speaker.h"

namespace kt7::platform {

class TerminalSpeaker final : public Speaker {
 public:
  // `fd`: the terminal; `linuxConsole`: try the console's tone first; `beepSetting`: the value
  // of KT7_BEEP.
  TerminalSpeaker(int fd, bool linuxConsole, const std::optional<std::string>& beepSetting);
  ~TerminalSpeaker() override;  // a tone still sounding stops
  TerminalSpeaker(const TerminalSpeaker&) = delete;
  TerminalSpeaker& operator=(const TerminalSpeaker&) = delete;

  void tone(bool on) override;

 private:
  int fd_;
  bool linuxConsole_;
  bool silent_;
  bool sounding_ = false;
};

}  // namespace kt7::platform
