#include "sim/chip.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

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

struct Descriptor {
  int fd;
  ~Descriptor() { ::close(fd); }
};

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

std::uint8_t Chip::sense(std::uint32_t address) {
  const std::uint8_t stored = read(address);
  return weak_.empty() || address >= part_.size ? stored : weak_.sense(address, stored);
}

void Chip::senseSpan(std::uint32_t first, std::span<std::uint8_t> bytes) {
  for (std::size_t i = 0; i < bytes.size(); ++i)
    bytes[i] = read(first + static_cast<std::uint32_t>(i));
  if (weak_.empty() || first >= part_.size) return;
  weak_.senseSpan(first, bytes.first(std::min<std::size_t>(bytes.size(), part_.size - first)));
}

std::uint16_t Chip::senseSum(std::uint32_t first, std::uint32_t last) {
  std::uint16_t total = sum(first, last);
  if (weak_.empty()) return total;
  const std::int64_t offset = weak_.sumOffset(first, std::min(last, part_.size - 1),
                                              [this](std::uint32_t a) { return read(a); });
  return static_cast<std::uint16_t>(total + offset);
}

void Chip::replaceWithBlank() {
  std::fill(storage_.begin(), storage_.end(), 0xFF);
  protected_.clear();
}

bool Chip::load(const std::string& path, std::string& error) {
  // Opened without waiting (a FIFO) and looked at before a byte is read: a device such as
  // /dev/zero would never end, and a file larger than the chip is no image of it.
  auto fail = [&](const std::string& why) {
    error = "chip image \"" + path + "\"" + why;
    return false;
  };
  int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) return fail(std::string(": ") + std::strerror(errno));
  Descriptor owner{fd};
  struct stat st {};
  if (::fstat(fd, &st) != 0) return fail(std::string(": ") + std::strerror(errno));
  if (!S_ISREG(st.st_mode)) return fail(": not a regular file");
  auto size = static_cast<std::uint64_t>(st.st_size);
  if (size > part_.size)
    return fail(" (" + std::to_string(size) + " bytes) is larger than " + partName_ + " (" +
                std::to_string(part_.size) + " bytes)");
  for (std::uint64_t done = 0; done < size;) {
    ssize_t n = ::read(fd, storage_.data() + done, size - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return fail(": read error");
    done += static_cast<std::uint64_t>(n);
  }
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
