#include "sim/chip.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <memory>

namespace kt7::sim {
namespace {

struct FileCloser {
  void operator()(std::FILE* f) const { std::fclose(f); }
};
using File = std::unique_ptr<std::FILE, FileCloser>;

}  // namespace

Chip::Chip(std::string partName, const PartInfo& part)
    : partName_(std::move(partName)), part_(part), storage_(part.size, 0xFF) {}

void Chip::configure(std::uint32_t size, bool wordWide) {
  part_.size = size;
  part_.wordWide = wordWide;
  if (storage_.size() < size) storage_.resize(size, 0xFF);
}

std::uint8_t Chip::read(std::uint32_t address) const {
  return address < part_.size ? storage_[address] : 0xFF;
}

void Chip::write(std::uint32_t address, std::uint8_t value) {
  if (address < part_.size) storage_[address] = value;
}

bool Chip::program(std::uint32_t address, std::uint8_t value) {
  if (address >= part_.size || (storage_[address] & value) != value) return false;
  storage_[address] = value;
  return true;
}

std::uint16_t Chip::sum(std::uint32_t first, std::uint32_t last) const {
  std::uint32_t total = 0;
  for (std::uint64_t a = first; a <= last; ++a) total += read(static_cast<std::uint32_t>(a));
  return static_cast<std::uint16_t>(total);
}

bool Chip::load(const std::string& path, std::string& error) {
  File f(std::fopen(path.c_str(), "rb"));
  if (!f) {
    error = "chip image \"" + path + "\": " + std::strerror(errno);
    return false;
  }
  std::vector<std::uint8_t> data;
  std::uint8_t block[65536];
  for (std::size_t n; (n = std::fread(block, 1, sizeof block, f.get())) > 0;)
    data.insert(data.end(), block, block + n);
  if (std::ferror(f.get())) {
    error = "chip image \"" + path + "\": read error";
    return false;
  }
  if (data.size() > part_.size) {
    error = "chip image \"" + path + "\" (" + std::to_string(data.size()) +
            " bytes) is larger than " + partName_ + " (" + std::to_string(part_.size) + " bytes)";
    return false;
  }
  std::copy(data.begin(), data.end(), storage_.begin());
  return true;
}

bool Chip::save(const std::string& path, std::string& error) const {
  File f(std::fopen(path.c_str(), "wb"));
  if (!f) {
    error = "chip image \"" + path + "\": " + std::strerror(errno);
    return false;
  }
  bool ok = std::fwrite(storage_.data(), 1, part_.size, f.get()) == part_.size;
  ok = std::fflush(f.get()) == 0 && ok;
  if (!ok) error = "chip image \"" + path + "\": write error";
  return ok;
}

}  // namespace kt7::sim
