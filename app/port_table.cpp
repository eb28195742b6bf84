#include "app/port_table.h"

#include <cctype>
#include <cstdlib>

namespace kt7 {

bool isPortArgument(const std::string& arg) {
  return arg.size() >= 4 && std::toupper(static_cast<unsigned char>(arg[0])) == 'C' &&
         std::toupper(static_cast<unsigned char>(arg[1])) == 'O' &&
         std::toupper(static_cast<unsigned char>(arg[2])) == 'M' && arg[3] == '=';
}

int portNumberOf(const std::vector<std::string>& args) {
  if (args.empty() || !isPortArgument(args[0])) return 1;
  long n = std::strtol(args[0].c_str() + 4, nullptr, 10);
  return static_cast<short>(n);
}

PortSettings portSettings(int port) {
  if (port == 2 || port == 4) return {0x2F8};
  return {0x3F8};
}

std::string portVariable(int port) {
  return "KT7_COM" + std::to_string(port);
}

std::string portDevice(int port, const platform::Pc& pc) {
  if (auto value = pc.env(portVariable(port)); value && !value->empty()) return *value;
  return "/dev/ttyS" + std::to_string(port - 1);
}

}  // namespace kt7
