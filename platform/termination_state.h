#pragma once
// What the handlers of signals.cpp note about a terminating signal. The functions of signals.h
// read it; it is declared here, apart from them, only so that the tests' support library
// (testing/) can clear it between tests that raise signals in one process.
#include <csignal>

namespace kt7::platform {

struct TerminationState {
  volatile std::sig_atomic_t signal = 0;  // the first terminating signal; 0 while none has come
  bool thrown = false;                    // Terminated has been thrown for it
};

// The one record, defined in signals.cpp.
extern TerminationState g_termination;

}  // namespace kt7::platform
