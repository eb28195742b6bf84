#pragma once
// What the firmware keeps for its blank check, erase and sector protection commands
// (firmware_erase.cpp), and the device's division into sectors.
#include <cstdint>
#include <string_view>

namespace kt7::sim {

// "e" events of a whole-chip erase, which has no sectors to count.
inline constexpr int kWholeChipEraseSteps = 20;
// The byte a stray event (straye=K) sends in place of its "e".
inline constexpr std::uint8_t kStrayEventByte = '?';

// The device divided into `count` equal sectors; sizes that do not divide evenly give sectors
// that differ by one byte.
struct Sectors {
  std::uint32_t size;
  std::uint32_t count;

  std::uint32_t of(std::uint32_t address) const {
    return static_cast<std::uint32_t>(std::uint64_t{address} * count / size);
  }
  std::uint32_t first(std::uint32_t sector) const {
    return static_cast<std::uint32_t>((std::uint64_t{sector} * size + count - 1) / count);
  }
  std::uint32_t last(std::uint32_t sector) const { return first(sector + 1) - 1; }
};

// The sector count of a set-up code (positions 6 and 7) read as the program reads its digits:
// a character below "A" by its distance from "0", any other by its distance from "A" plus 10, so
// "0b" gives 43; 0 counts as 1.
std::uint32_t sectorCountOfCode(std::string_view code);

// The firmware erases a chip set up with this code: a type code of 0xA0 and above, or the flag
// "@" at position 19. The programmer decides this for itself, as the real one does; a test holds
// it to the program's own rule, so that the two cannot part unnoticed.
bool erasableCode(std::string_view code);

struct EraseState {
  // "B" has been echoed and waits for its go-ahead "Y" as the next line.
  bool blankPending = false;
  std::uint32_t blankFirst = 0, blankLast = 0;
};

}  // namespace kt7::sim
