#pragma once
// The signals a run reacts to: SIGINT, SIGTERM and SIGHUP end it, SIGWINCH says the window
// changed size. The handlers only note the signal; the waits and a clock idle hook turn a
// terminating signal into Terminated, so that the run unwinds to the top and shuts down as it
// always does (the top's exit code is then 128 + the signal).
#include "platform/clock.h"

namespace kt7::platform {

// Catches SIGINT, SIGTERM and SIGHUP for as long as it lives; guards may nest.
class TerminationSignals {
 public:
  TerminationSignals();
  ~TerminationSignals();
  TerminationSignals(const TerminationSignals&) = delete;
  TerminationSignals& operator=(const TerminationSignals&) = delete;
};

// Catches SIGWINCH for as long as it lives; guards may nest.
class WindowChangeSignal {
 public:
  WindowChangeSignal();
  ~WindowChangeSignal();
  WindowChangeSignal(const WindowChangeSignal&) = delete;
  WindowChangeSignal& operator=(const WindowChangeSignal&) = delete;
};

// The first terminating signal that arrived, 0 while none has.
int terminationSignal();
// Throws Terminated the first time it is called after a terminating signal arrived; afterwards
// it does nothing, so that the shutdown the unwinding leads to can run its own waits.
void throwIfTerminated();
// Adds an idle hook to `clock` that calls throwIfTerminated.
void watchTermination(Clock& clock);

// True once after each change of the window size.
bool takeWindowChange();

// Becomes readable when any of these signals arrives, so that a poll(2) wakes at once;
// -1 until a guard has been created. Drain it with drainSignalWake().
int signalWakeFd();
void drainSignalWake();

}  // namespace kt7::platform
