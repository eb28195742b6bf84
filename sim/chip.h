#pragma once
// The chip in the simulated programmer's socket: its part name and ID code, its size and width,
// its contents.
#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "sim/weak_cells.h"

namespace kt7::sim {

// What the simulator needs to know of a part; the program's top fills it from the catalogue.
struct PartInfo {
  std::uint16_t makerId = 0;
  std::uint16_t deviceId = 0;
  std::uint32_t size = 0;  // bytes
  bool wordWide = false;
};

// Finds a part by name; nullopt when it does not know it.
using ChipLookup = std::function<std::optional<PartInfo>(const std::string& partName)>;

// The part in the socket when no chip is named, and its ID code when the lookup does not know it.
inline constexpr const char* kDefaultChipName = "HN27C256HG";
inline constexpr PartInfo kDefaultPartInfo = {0x0007, 0x0031, 32 * 1024, false};

class Chip {
 public:
  Chip(std::string partName, const PartInfo& part);

  const std::string& partName() const { return partName_; }
  std::uint16_t makerId() const { return part_.makerId; }
  std::uint16_t deviceId() const { return part_.deviceId; }
  std::uint32_t size() const { return part_.size; }
  bool wordWide() const { return part_.wordWide; }

  // A set-up names the size and width the programmer drives. Contents are kept when the size
  // shrinks and come back when it grows again; never-written bytes read as erased (0xFF).
  void configure(std::uint32_t size, bool wordWide);

  // The byte at `address`; 0xFF outside the chip.
  std::uint8_t read(std::uint32_t address) const;
  void write(std::uint32_t address, std::uint8_t value);
  // Programs one byte as a chip does: bits can only be cleared. False, with nothing changed, when
  // `value` needs a 0 turned into a 1 (or the address is outside the chip).
  bool program(std::uint32_t address, std::uint8_t value);
  // The 16-bit sum of the bytes from `first` to `last`, both included.
  std::uint16_t sum(std::uint32_t first, std::uint32_t last) const;
  // One reading by the programmer's circuit: the true bytes as read() has them, but for the weak
  // cells, which read afresh each time. sense() is the byte it sends, senseSum() a block's sum.
  std::uint8_t sense(std::uint32_t address);
  void senseSpan(std::uint32_t first, std::span<std::uint8_t> bytes);
  std::uint16_t senseSum(std::uint32_t first, std::uint32_t last);
  void setWeakCells(WeakCells weak) { weak_ = std::move(weak); }
  const WeakCells& weakCells() const { return weak_; }
  // The whole contents, `size()` bytes.
  std::span<const std::uint8_t> contents() const { return {storage_.data(), part_.size}; }

  // Contents from a file, from address 0; a file larger than the chip is refused.
  bool load(const std::string& path, std::string& error);
  // The contents, `size()` bytes, to a file.
  bool save(const std::string& path, std::string& error) const;

  // Erasing and sector protection (chip_sectors.cpp). Protection belongs to the chip and
  // outlives every set-up; whatever writes or erases asks isProtected first.
  // Another chip of the same part in the socket: every byte 0xFF, nothing protected.
  void replaceWithBlank();
  // Every byte from `first` to `last` (both within the chip) back to 0xFF.
  void erase(std::uint32_t first, std::uint32_t last);
  void setProtected(std::uint32_t first, std::uint32_t last, bool on);
  bool isProtected(std::uint32_t address) const;
  // The first protected address from `first` to `last`; nullopt when there is none.
  std::optional<std::uint32_t> firstProtected(std::uint32_t first, std::uint32_t last) const;

 private:
  std::string partName_;
  PartInfo part_;
  std::vector<std::uint8_t> storage_;  // at least size() bytes
  std::vector<bool> protected_;        // one flag per byte; empty while nothing is protected
  WeakCells weak_;
};

}  // namespace kt7::sim
