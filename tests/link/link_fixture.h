#pragma once
// The link's context, and nothing above it, with its serial port open at 9,600 bits per second
// on a scripted line.
#include <gtest/gtest.h>

#include "core/link_context.h"
#include "harness/fake_line.h"
#include "harness/test_pc.h"
#include "link/serial_port.h"

namespace kt7::test {

struct OnFakeLine : ::testing::Test {
  OnFakeLine() {
    auto owned = std::make_unique<FakeLine>(pc.clock);
    line = owned.get();
    kt.serial.line = std::move(owned);
    openPort(kt, kDivisor9600, 0x3F8);
  }
  std::int64_t ticks(double n) const { return static_cast<std::int64_t>(n * platform::kTickNs); }

  TestPc pc;
  LinkContext kt{pc.pc};
  FakeLine* line = nullptr;
};

}  // namespace kt7::test
