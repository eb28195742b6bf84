#include "platform/termios_line.h"

#include <gtest/gtest.h>
#include <pty.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <optional>
#include <string>

namespace kt7::platform {
namespace {

// A pseudo-terminal pair of the test's own; the far side is the "serial device".
struct PtyPair {
  PtyPair() {
    char name[128] = {};
    ok = openpty(&master, &slave, name, nullptr, nullptr) == 0;
    path = name;
  }
  ~PtyPair() {
    if (ok) {
      close(slave);
      close(master);
    }
  }
  bool ok = false;
  int master = -1;
  int slave = -1;
  std::string path;
};

// One program per line: while one has it, a second open is refused with a reason an operator
// can read (root included: the lock is advisory and holds for every user); once the first
// lets go, the line opens again. A pseudo-terminal is not made exclusive, or it could not be
// opened at all after the program ends.
TEST(TermiosLine, ALineInUseIsRefused) {
  PtyPair pty;
  ASSERT_TRUE(pty.ok);
  std::string error;
  auto first = TermiosLine::openDevice(pty.path, error);
  ASSERT_TRUE(first) << error;
  int exclusive = -1;
  ASSERT_EQ(ioctl(pty.slave, TIOCGEXCL, &exclusive), 0);
  EXPECT_EQ(exclusive, 0);

  auto second = TermiosLine::openDevice(pty.path, error);
  EXPECT_FALSE(second);
  EXPECT_EQ(error, pty.path + ": the line is in use by another program");

  first.reset();
  error.clear();
  auto third = TermiosLine::openDevice(pty.path, error);
  EXPECT_TRUE(third) << error;
}

// A device that cannot report its modem lines (a pseudo-terminal here, some USB adapters) has
// carrier detect and clear-to-send taken as present, so the program starts and writes on it.
TEST(TermiosLine, ADeviceWithoutModemLinesCountsAsConnected) {
  PtyPair pty;
  ASSERT_TRUE(pty.ok);
  for (CarrierMode mode : {CarrierMode::kAsReported, CarrierMode::kAlwaysPresent}) {
    std::string error;
    auto line = TermiosLine::openDevice(pty.path, error, mode);
    ASSERT_TRUE(line) << error;
    line->open(12);
    EXPECT_TRUE(line->carrierDetect());
    EXPECT_TRUE(line->clearToSend());
  }
}

// What the lines read as, from what TIOCMGET said. KT7_CARRIER=ignore is for an adapter that
// reports carrier detect wrongly: it overrides carrier detect and nothing else.
TEST(TermiosLine, ModemLinesAsSeen) {
  struct Case {
    const char* name;
    std::optional<int> status;
    CarrierMode mode;
    bool carrier;
    bool clearToSend;
  };
  const Case cases[] = {
      {"cannot report", std::nullopt, CarrierMode::kAsReported, true, true},
      {"cannot report, ignored", std::nullopt, CarrierMode::kAlwaysPresent, true, true},
      {"both on", TIOCM_CAR | TIOCM_CTS, CarrierMode::kAsReported, true, true},
      {"both off", 0, CarrierMode::kAsReported, false, false},
      {"both off, carrier ignored", 0, CarrierMode::kAlwaysPresent, true, false},
      {"carrier only", TIOCM_CAR, CarrierMode::kAsReported, true, false},
      {"clear-to-send only", TIOCM_CTS, CarrierMode::kAsReported, false, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(modemLineSeen(c.status, TIOCM_CAR, c.mode), c.carrier);
    EXPECT_EQ(modemLineSeen(c.status, TIOCM_CTS, c.mode), c.clearToSend);
  }
}

TEST(TermiosLine, CarrierSetting) {
  EXPECT_EQ(carrierModeOf(std::nullopt), CarrierMode::kAsReported);
  EXPECT_EQ(carrierModeOf("ignore"), CarrierMode::kAlwaysPresent);
  EXPECT_EQ(carrierModeOf(""), CarrierMode::kAsReported);
  EXPECT_EQ(carrierModeOf("on"), CarrierMode::kAsReported);
}

}  // namespace
}  // namespace kt7::platform
