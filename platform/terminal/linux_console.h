#pragma once
// The Linux virtual console: the state of its Shift keys and its speaker.
#include <cstdint>
#include <optional>

namespace kt7::platform {

// The kernel's shift state byte (TIOCLINUX subcode 6); nothing when `fd` is no virtual console.
std::optional<std::uint8_t> linuxShiftState(int fd);
bool isLinuxConsole(int fd);

// The BIOS shift flags of the kernel's state: KG_SHIFTL is the left Shift key and KG_SHIFTR
// the right one; a keymap that maps both to plain KG_SHIFT counts as the left one.
std::uint8_t biosShiftFlags(std::uint8_t kernelState);

// Starts the console's tone at `hertz`, or stops it with 0 (KIOCSOUND). False when refused.
bool linuxTone(int fd, int hertz);

}  // namespace kt7::platform
