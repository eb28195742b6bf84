#pragma once
// The PC's end of a simulated programmer in virtual time, driven the way the driver drives its
// UART: a byte goes out when the holding register is free, bytes are taken as they arrive.
#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "platform/time/virtual_clock.h"
#include "sim/simulated_programmer.h"

namespace kt7::sim {

inline constexpr std::int64_t kMs = 1'000'000;

// Parts the tests know, standing in for the catalogue.
inline std::optional<PartInfo> testChips(const std::string& name) {
  if (name == "HN27C256HG") return PartInfo{0x0007, 0x0031, 32 * 1024, false};
  if (name == "AM29F002BT") return PartInfo{0x0001, 0x00B0, 256 * 1024, false};
  if (name == "MBM29F400T") return PartInfo{0x0004, 0x2223, 512 * 1024, true};
  return std::nullopt;
}

struct PcSide {
  explicit PcSide(std::string_view options) {
    std::string error;
    sim = SimulatedProgrammer::create(clock, options, testChips, error);
    if (!sim) {
      ADD_FAILURE() << error;
      sim = SimulatedProgrammer::create(clock, "", testChips, error);  // keeps the test running
    }
    line = sim->line();
    line->open(12);
  }

  // Sends the bytes one by one as the transmitter takes them.
  void send(std::string_view bytes) {
    for (char c : bytes) {
      while (!line->transmitHoldingEmpty()) clock.poll(true);
      line->transmit(static_cast<std::uint8_t>(c));
    }
  }
  void sendLine(std::string_view text) {
    send(text);
    send("\r");
  }
  // Waits until everything has gone out.
  void drainTransmitter() {
    while (!line->transmitterEmpty()) clock.poll(true);
  }
  // Everything that arrives within `ns` from now.
  std::string collect(std::int64_t ns) {
    std::string got;
    std::int64_t end = clock.now() + ns;
    while (clock.now() < end) takeInto(got);
    return got;
  }
  // One reply line without its carriage return; nullopt when none is complete within `ns`.
  std::optional<std::string> readLine(std::int64_t ns = 200 * kMs) {
    std::int64_t end = clock.now() + ns;
    while (clock.now() < end) {
      takeInto(pending);
      std::size_t cr = pending.find('\r');
      if (cr != std::string::npos) {
        std::string reply = pending.substr(0, cr);
        pending.erase(0, cr + 1);
        return reply;
      }
    }
    return std::nullopt;
  }
  std::optional<std::string> exchange(std::string_view text) {
    sendLine(text);
    return readLine();
  }

  void takeInto(std::string& got) {
    std::uint8_t buffer[64];
    int n = line->receive(buffer, sizeof buffer);
    got.append(reinterpret_cast<const char*>(buffer), static_cast<std::size_t>(n));
    clock.poll(n == 0);
  }

  platform::VirtualClock clock;
  std::shared_ptr<SimulatedProgrammer> sim;
  std::unique_ptr<platform::SerialLine> line;
  std::string pending;  // bytes received after the last line read
};

}  // namespace kt7::sim
