// The chip's erase and its sector protection.
#include <algorithm>

#include "sim/chip.h"

namespace kt7::sim {

void Chip::erase(std::uint32_t first, std::uint32_t last) {
  if (first > last || last >= part_.size) return;
  std::fill(storage_.begin() + first, storage_.begin() + last + 1, 0xFF);
}

void Chip::setProtected(std::uint32_t first, std::uint32_t last, bool on) {
  if (first > last) return;
  if (on && protected_.size() <= last) protected_.resize(std::size_t{last} + 1, false);
  for (std::uint32_t a = first; a <= last && a < protected_.size(); ++a) protected_[a] = on;
}

bool Chip::isProtected(std::uint32_t address) const {
  return address < protected_.size() && protected_[address];
}

std::optional<std::uint32_t> Chip::firstProtected(std::uint32_t first, std::uint32_t last) const {
  for (std::uint32_t a = first; a <= last && a < protected_.size(); ++a)
    if (protected_[a]) return a;
  return std::nullopt;
}

}  // namespace kt7::sim
