#pragma once
// sim/ -- the simulated KT-7, beside the layers.
// Duty: the programmer's firmware, the chip in its socket and the wire to the PC, with faults
// as options. How: a serial line backend the program opens as it would a real one; kt7-sim
// serves it on a pseudo-terminal. May touch: platform/ only; only app/, tools/, bench/ and
// the tests include it.
//
// One simulated KT-7 for one program instance: the chip in its socket, its firmware and the wire
// to the PC, built from the options string. The program reaches it only through the serial line;
// tests read its log, its chip and its wire.
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "platform/serial/serial_line.h"
#include "platform/time/clock.h"
#include "sim/chip.h"
#include "sim/firmware.h"
#include "sim/options.h"
#include "sim/sim_log.h"
#include "sim/wire.h"

namespace kt7::sim {

class SimulatedProgrammer : public std::enable_shared_from_this<SimulatedProgrammer> {
 public:
  // Powers the programmer up on `clock`. nullptr and `error` set when the options, the chip
  // name or the chip image are refused.
  static std::shared_ptr<SimulatedProgrammer> create(platform::Clock& clock,
                                                     const SimOptions& options,
                                                     const ChipLookup& lookup, std::string& error);
  static std::shared_ptr<SimulatedProgrammer> create(platform::Clock& clock,
                                                     std::string_view options,
                                                     const ChipLookup& lookup, std::string& error);
  // Writes the chip to out=FILE unless that has been done.
  ~SimulatedProgrammer();
  SimulatedProgrammer(const SimulatedProgrammer&) = delete;
  SimulatedProgrammer& operator=(const SimulatedProgrammer&) = delete;

  // The PC's end of the wire, keeping this programmer alive as long as it is open.
  std::unique_ptr<platform::SerialLine> line();

  const SimLog& log() const { return firmware_->log(); }
  Chip& chip() { return chip_; }
  const Chip& chip() const { return chip_; }
  const Firmware& firmware() const { return *firmware_; }
  Wire& wire() { return wire_; }
  const SimOptions& options() const { return options_; }
  // For a test that changes what the programmer does from then on (another ID reply: the
  // operator has put in another chip).
  SimOptions& options() { return options_; }

  // A station's next chip is inserted (inserts= and at= say what it holds); nothing without
  // inserts=. False with `error` set when its image cannot be read (the socket is then blank).
  bool insertChip(int chip, std::string& error);
  int chipsInserted() const { return inserted_; }

  // Writes the chip to out=FILE now (nothing to do without one); later calls do nothing.
  bool saveChip(std::string& error);

 private:
  SimulatedProgrammer(platform::Clock& clock, const SimOptions& options, Chip chip);

  SimOptions options_;
  const SimOptions powerUp_;  // the options as given, before any chip's own
  int inserted_ = 0;
  Chip chip_;
  Wire wire_;
  std::unique_ptr<Firmware> firmware_;
  bool saved_ = false;
};

// The chip the options name (or the default part), with the contents of in=FILE.
std::optional<Chip> makeChip(const SimOptions& options, const ChipLookup& lookup,
                             std::string& error);

// The serial line behind a COM port set to "sim" or "sim:OPTIONS": a simulated programmer owned
// by the line. nullptr and `error` set when the options are refused.
std::unique_ptr<platform::SerialLine> openSimulatedLine(platform::Clock& clock,
                                                        std::string_view options,
                                                        const ChipLookup& lookup,
                                                        std::string& error);

}  // namespace kt7::sim
