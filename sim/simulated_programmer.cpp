#include "sim/simulated_programmer.h"

#include <string>

#include "sim/chip_inserts.h"

namespace kt7::sim {
namespace {

// The PC's end of the wire; it shares the programmer so that tests can keep reading it after the
// program has closed its port.
class SimulatedLine final : public platform::SerialLine {
 public:
  explicit SimulatedLine(std::shared_ptr<SimulatedProgrammer> programmer)
      : programmer_(std::move(programmer)), wire_(programmer_->wire()) {}

  void open(std::uint16_t divisor) override { wire_.open(divisor); }
  void close() override { wire_.close(); }
  void setDivisor(std::uint16_t divisor) override { wire_.setDivisor(divisor); }
  bool transmitHoldingEmpty() override { return wire_.transmitHoldingEmpty(); }
  bool transmitterEmpty() override { return wire_.transmitterEmpty(); }
  void transmit(std::uint8_t byte) override { wire_.transmit(byte); }
  int receive(std::uint8_t* buffer, int capacity) override {
    return wire_.receive(buffer, capacity);
  }
  bool hungUp() override { return wire_.hungUp(); }
  bool carrierDetect() override { return wire_.carrierDetect(); }
  bool clearToSend() override { return wire_.clearToSend(); }
  void setDtr(bool on) override { wire_.setDtr(on); }
  void setRts(bool on) override { wire_.setRts(on); }
  void setBreak(bool on) override { wire_.setBreak(on); }
  std::uint8_t lineErrors() override { return wire_.lineErrors(); }
  void clearLineErrors() override { wire_.clearLineErrors(); }

 private:
  std::shared_ptr<SimulatedProgrammer> programmer_;
  Wire& wire_;
};

}  // namespace

std::optional<Chip> makeChip(const SimOptions& options, const ChipLookup& lookup,
                             std::string& error) {
  std::string name = options.chip.empty() ? kDefaultChipName : options.chip;
  std::optional<PartInfo> part = lookup ? lookup(name) : std::nullopt;
  if (!part) {
    if (!options.chip.empty()) {
      error = "unknown chip \"" + name + "\" in simulator option \"chip=" + name + "\"";
      return std::nullopt;
    }
    part = kDefaultPartInfo;
  }
  Chip chip(name, *part);
  if (!options.inFile.empty() && !chip.load(options.inFile, error)) return std::nullopt;
  chip.setWeakCells(WeakCells(options, part->size));
  return chip;
}

SimulatedProgrammer::SimulatedProgrammer(platform::Clock& clock, const SimOptions& options,
                                         Chip chip)
    : options_(options), powerUp_(options), chip_(std::move(chip)), wire_(clock, options_) {
  firmware_ = std::make_unique<Firmware>(options_, chip_, wire_, clock.now());
  wire_.attach(*firmware_);
}

std::shared_ptr<SimulatedProgrammer> SimulatedProgrammer::create(platform::Clock& clock,
                                                                 const SimOptions& options,
                                                                 const ChipLookup& lookup,
                                                                 std::string& error) {
  std::optional<Chip> chip = makeChip(options, lookup, error);
  if (!chip) return nullptr;
  return std::shared_ptr<SimulatedProgrammer>(
      new SimulatedProgrammer(clock, options, std::move(*chip)));
}

std::shared_ptr<SimulatedProgrammer> SimulatedProgrammer::create(platform::Clock& clock,
                                                                 std::string_view options,
                                                                 const ChipLookup& lookup,
                                                                 std::string& error) {
  SimOptions parsed;
  if (!parseSimOptions(options, parsed, error)) return nullptr;
  return create(clock, parsed, lookup, error);
}

SimulatedProgrammer::~SimulatedProgrammer() {
  // Nowhere to report a failure this late; a caller that cares saves first.
  std::string ignored;
  saveChip(ignored);
}

std::unique_ptr<platform::SerialLine> SimulatedProgrammer::line() {
  return std::make_unique<SimulatedLine>(shared_from_this());
}

bool SimulatedProgrammer::insertChip(int chip, std::string& error) {
  if (powerUp_.inserts.empty()) return true;
  inserted_ = chip;
  firmware_->newChip();
  return sim::insertChip(powerUp_, chip, options_, chip_, error);
}

bool SimulatedProgrammer::saveChip(std::string& error) {
  if (saved_ || options_.outFile.empty()) return true;
  saved_ = true;
  return chip_.save(options_.outFile, error);
}

std::unique_ptr<platform::SerialLine> openSimulatedLine(platform::Clock& clock,
                                                        std::string_view options,
                                                        const ChipLookup& lookup,
                                                        std::string& error) {
  auto programmer = SimulatedProgrammer::create(clock, options, lookup, error);
  return programmer ? programmer->line() : nullptr;
}

}  // namespace kt7::sim
