/*
 * Zeroes the signal and clears the thrown flag in the shared g_termination.
 */
#include "testing/termination_reset.h"

#include "platform/termination_state.h"

namespace kt7::platform {

void forgetTerminationForTests() {
  g_termination.signal = 0;
  g_termination.thrown = false;
}

}  // namespace kt7::platform
