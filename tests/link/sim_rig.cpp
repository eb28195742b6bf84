#include "link/sim_rig.h"

#include <gtest/gtest.h>
#include <strings.h>

#include <cstring>

#include "app/chip_lookup.h"
#include "catalogue/device_catalogue.h"
#include "catalogue/status_panel.h"
#include "link/command_link.h"
#include "link/serial_port.h"

namespace kt7::test {

SimRig::SimRig(std::string_view options) {
  std::string error;
  programmer = sim::SimulatedProgrammer::create(clock, options, catalogueChipLookup(), error);
  if (!programmer) {
    ADD_FAILURE() << error;
    return;
  }
  auto line = std::make_unique<TapLine>(programmer->line(), clock);
  tap = line.get();
  kt.serial.line = std::move(line);
  kt.refreshStatus = [this] { refreshStatusPanel(kt); };
  kt.state.FirmwareVersion = static_cast<std::int16_t>(programmer->options().firmwareVersion);
  openPort(kt, kDivisor9600, 0x3F8);
}

void SimRig::fastLink() {
  sendCommand(kt, "X02f");
  drainTransmitter(kt);
  setDivisor(kt, 1);
  kt.state.LinkSpeed = 115200;
  kt.state.SpeedIndex = 4;
}

void SimRig::settle(std::int64_t ns) {
  clock.advance(ns);
  kt.serial.line->transmitterEmpty();  // every call brings the wire up to the clock
}

std::vector<std::string> SimRig::commandsStartingWith(std::string_view prefix) const {
  std::vector<std::string> found;
  for (const std::string& line : commands())
    if (line.starts_with(prefix)) found.push_back(line);
  return found;
}

bool SimRig::rowShows(int row, std::string_view wanted) const {
  return console.rowText(row).find(wanted) != std::string::npos;
}

int SimRig::tones() const {
  int n = 0;
  for (const auto& change : pc.speaker.changes) n += change.on;
  return n;
}

const DeviceRecord& recordNamed(const char* name) {
  for (int i = 0; i < kEndRecord; ++i)
    if (std::strcmp(catalogueRecord(i).partName, name) == 0) return catalogueRecord(i);
  ADD_FAILURE() << "no record " << name;
  return catalogueRecord(kEndRecord);
}

}  // namespace kt7::test
