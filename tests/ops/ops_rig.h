#pragma once
// The whole program against the simulated chip, for the data operations: keys to reach a menu
// item and answer its range, the buffer filled before and read after, the chip's contents.
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "harness/rig.h"

namespace kt7::test {

// A pattern that differs from byte to byte and from window to window.
std::uint8_t opsPattern(std::int64_t address);

class OpsRig : public Rig {
 public:
  explicit OpsRig(std::string simOptions = "");

  // At the banner: `setUp` runs (the program has started). The banner leaves the key that closes
  // it for the main loop, so the next operation's item key does.
  OpsRig& atStart(std::function<void(Kt7&)> setUp);
  // Menu item by its key, Enter, then each text of `fields` typed and Enter (an empty text keeps
  // the proposed value), then "Y" at the confirmation (unless `confirm` is 0).
  OpsRig& operation(char item, std::vector<std::string> fields = {"", "", ""}, char confirm = 'Y');
  // Runs `look` when the program next waits for a key.
  OpsRig& then(std::function<void(OpsRig&)> look);

  // What an engine run directly at start left behind.
  struct EngineRun {
    int result = 99;
    int cells = 0;
    std::uint16_t checkSum = 0;
    int tones = 0;                      // speaker tones during the run
    std::int64_t began = 0, took = 0;   // virtual nanoseconds
    std::vector<std::string> commands;  // command lines the programmer received meanwhile
    std::string sumShown;               // the four digits at row 10, column 70
    std::string baudRow;                // the status panel's Baud_Rate row afterwards
    std::string row13, row14;           // the panel's message rows (panelText)
    // The buffer's first `kept.size()` bytes as the engine left them (set the size before).
    std::vector<std::uint8_t> kept;
    std::vector<std::uint8_t> buffer(std::int64_t address, std::int64_t count) const {
      return {kept.begin() + address, kept.begin() + address + count};
    }
  };
  // Runs `engine` at the banner, after `setUp`; keys scripted after this call answer its waits.
  OpsRig& engine(EngineRun& run, std::function<void(Kt7&)> setUp, std::function<int(Kt7&)> engine);

  // Buffer bytes (while the program runs) and chip bytes.
  std::vector<std::uint8_t> buffer(std::int64_t address, std::int64_t count);
  std::vector<std::uint8_t> chip(std::uint32_t address, std::uint32_t count);
  // The menu panel's row from column 4, without trailing blanks.
  std::string panelText(int row) const;
  // The command lines that begin with `prefix`.
  std::vector<std::string> commandsStartingWith(const std::string& prefix);
  // Bar cells drawn on row 11.
  int barCells() const;
  int tones() const;
};

// Fills the buffer from `address` with `count` bytes of `byteAt`.
void fillBuffer(Kt7& kt, std::int64_t address, std::int64_t count,
                const std::function<std::uint8_t(std::int64_t)>& byteAt);
// Block mode with blocks of 256 bytes on both ends.
void blocksOf256(Kt7& kt);
// Selects a catalogue part and sets the programmer up for it, as the menus would.
void selectPart(Kt7& kt, const char* name);

}  // namespace kt7::test
