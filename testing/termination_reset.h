#pragma once
// Tests raise signals in one process: each must start as a fresh run does, with no terminating
// signal noted by an earlier one.
namespace kt7::platform {

// Forgets a terminating signal, and that Terminated was thrown for it.
void forgetTerminationForTests();

}  // namespace kt7::platform
