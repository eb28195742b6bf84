#pragma once
// COM1 to COM4: the port argument, each port's UART address and interrupt, and the device that
// stands behind it on this system.
#include <optional>
#include <string>
#include <vector>

#include "platform/pc.h"

namespace kt7 {

// The port number that the first argument selects: 1 without a "COM=" argument, the number after
// "COM=" otherwise (decimal, leading blanks and a sign allowed, taken as 16 bits).
int portNumberOf(const std::vector<std::string>& args);
// The first argument begins with "COM=" (in any case).
bool isPortArgument(const std::string& arg);

struct PortSettings {
  unsigned short base;  // UART base address
};
// Ports 1 and 3 share 0x3F8, ports 2 and 4 0x2F8: there is no BIOS table of other addresses here.
PortSettings portSettings(int port);

// The device behind COMn: KT7_COMn, else /dev/ttyS(n-1). "sim" or "sim:OPTIONS" names the
// simulated programmer.
std::string portDevice(int port, const platform::Pc& pc);
// The name KT7_COMn.
std::string portVariable(int port);

}  // namespace kt7
