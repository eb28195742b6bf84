#pragma once
// platform/ -- the PC the program was written for, stood in for on Linux.
// Duty: the only door to the host beyond files: text screen and keyboard, serial line, clock,
// speaker, signals. How: one small interface per concern, each with a real backend and a test
// one (testing/); a Pc bundles them for one program instance. May touch: the operating system
// and nothing of the program; it includes no other folder.
//
// Everything that stands in for the PC, as one bundle handed to a program instance.
#include <functional>
#include <iosfwd>
#include <memory>
#include <optional>
#include <string>

#include "platform/console/console.h"
#include "platform/console/speaker.h"
#include "platform/serial/serial_line.h"
#include "platform/time/clock.h"

namespace kt7::platform {

struct Pc {
  Clock& clock;
  Console& console;
  Speaker& speaker;
  std::ostream& out;  // standard output
  std::ostream& err;  // standard error: start-up messages, the move's failure text (kept while
                      // a terminal shows the screen, written once it is restored)
  // The environment (TMP, TMPDIR, KT7_COM1 ...).
  std::function<std::optional<std::string>(const std::string& name)> env;
  // Opens the device behind a COM port: a tty path, or "sim" / "sim:OPTIONS". Returns nullptr and
  // sets `error` when it cannot.
  std::function<std::unique_ptr<SerialLine>(const std::string& device, std::string& error)>
      openLine;
  // Where a run without a screen reports the progress of its chip operations; nullptr when the
  // screen shows it.
  std::ostream* progress = nullptr;
  // -v: where the program says what it is doing (the link's speed and block mode, each device
  // set-up, each recovery of the link and why); nullptr without it.
  std::ostream* verbose = nullptr;
  // -q: the error output says only what failed and what an option asked for, no notes.
  bool quiet = false;
  // --trace=FILE: a framing line into the trace of the line (an operation begins or ends);
  // empty without a trace.
  std::function<void(const std::string& text)> traceNote = nullptr;
  // Where --progress=json writes its lines (standard error or its FILE); nullptr without it.
  std::ostream* progressJson = nullptr;
};

}  // namespace kt7::platform
