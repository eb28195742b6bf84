#include "link/sim_rig.h"

#include <gtest/gtest.h>
#include <strings.h>

#include <cstring>

#include "app/chip_lookup.h"
#include "link/command_link.h"
#include "link/serial_port.h"

namespace kt7::test {

SimRigBase::SimRigBase(std::string_view options) {
  std::string error;
  programmer = sim::SimulatedProgrammer::create(clock, options, catalogueChipLookup(), error);
  if (!programmer) ADD_FAILURE() << error;
}

void SimRigBase::wire(LinkContext& kt) {
  if (!programmer) return;
  auto line = std::make_unique<TapLine>(programmer->line(), clock);
  tap = line.get();
  kt.serial.line = std::move(line);
  kt.link.FirmwareVersion = static_cast<std::int16_t>(programmer->options().firmwareVersion);
  openPort(kt, kDivisor9600, 0x3F8);
}

void SimRigBase::fastLink(LinkContext& kt) {
  sendCommand(kt, "X02f");
  drainTransmitter(kt);
  setDivisor(kt, 1);
  kt.link.LinkSpeed = 115200;
  kt.link.SpeedIndex = 4;
}

void SimRigBase::settle(LinkContext& kt, std::int64_t ns) {
  clock.advance(ns);
  kt.serial.line->transmitterEmpty();  // every call brings the wire up to the clock
}

std::vector<std::string> SimRigBase::commandsStartingWith(std::string_view prefix) const {
  std::vector<std::string> found;
  for (const std::string& line : commands())
    if (line.starts_with(prefix)) found.push_back(line);
  return found;
}

bool SimRigBase::rowShows(int row, std::string_view wanted) const {
  return console.rowText(row).find(wanted) != std::string::npos;
}

int SimRigBase::tones() const {
  int n = 0;
  for (const auto& change : pc.speaker.changes) n += change.on;
  return n;
}

}  // namespace kt7::test
