#include "sim/chip_inserts.h"

#include <algorithm>
#include <filesystem>
#include <vector>

namespace kt7::sim {

bool insertChip(const SimOptions& powerUp, int number, SimOptions& options, Chip& chip,
                std::string& error) {
  if (powerUp.inserts.empty()) return true;
  SimOptions next = powerUp;
  next.inFile.clear();
  if (powerUp.inserts != "blank") {
    std::vector<std::string> files;
    std::error_code ec;
    for (const auto& entry : std::filesystem::directory_iterator(powerUp.inserts, ec))
      if (entry.is_regular_file()) files.push_back(entry.path().string());
    std::sort(files.begin(), files.end());
    if (number >= 1 && static_cast<std::size_t>(number) <= files.size())
      next.inFile = files[static_cast<std::size_t>(number) - 1];
  }
  // Each was checked when the options were read.
  for (const auto& [n, item] : powerUp.chipFaults)
    if (n == number) parseSimOptions(item, next, error);
  error.clear();
  // The firmware and the line read the options in place: the chip's own hold from now on.
  options = next;
  chip.replaceWithBlank();
  return next.inFile.empty() || chip.load(next.inFile, error);
}

}  // namespace kt7::sim
