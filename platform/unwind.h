#pragma once
// The two ways the platform ends a run from inside a wait. They unwind to the top of the
// program, which then runs the normal shutdown; nothing else in the program throws.

namespace kt7::platform {

// A wait for a key that nothing can answer: a headless run, or a test whose script has ended.
struct InputExhausted {};

// A terminating signal arrived (SIGINT, SIGTERM, SIGHUP); the run ends with 128 + signal.
struct Terminated {
  int signal;
};

}  // namespace kt7::platform
