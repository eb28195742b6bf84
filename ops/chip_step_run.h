#pragma once
// One chip engine of an operation flow, run between the hooks its caller gave: the hook before
// it may refuse it, the hook after it learns its result. A signal during the engine resets the
// link first (without the recovery's key wait), so that the shutdown finds the programmer at its
// commands and at 9,600 bits per second.
#include "core/kt7.h"
#include "ops/link_reset.h"
#include "ops/operation_screen.h"
#include "platform/unwind.h"

namespace kt7 {

template <typename Run>
int runChipStep(Kt7& kt, const ChipStep& step, Run run) {
  if (kt.hooks.beforeStep && kt.hooks.beforeStep(kt, step) != 0) return -1;
  int result = 0;
  try {
    result = run();
  } catch (const platform::Terminated&) {
    resetLinkQuietly(kt);
    throw;
  }
  endProgress(kt, result);
  if (kt.hooks.afterStep) kt.hooks.afterStep(kt, step, result);
  return result;
}

}  // namespace kt7
