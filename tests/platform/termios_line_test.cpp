#include "platform/serial/termios_line.h"

#include <gtest/gtest.h>
#include <poll.h>
#include <pty.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <algorithm>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace kt7::platform {
namespace {

// A real clock's stand-in that moves only when the test moves it, so that the line's pace is
// checked without timing anything.
class SteppedClock final : public Clock {
 public:
  std::int64_t now() override { return t; }
  void poll(bool) override {}
  void waitUntil(std::int64_t deadline) override { t = std::max(t, deadline); }
  // A wait as the real clock begins one: the sources hand over what they hold.
  std::int64_t skipIdlePasses(std::int64_t, std::int64_t, std::int64_t) override {
    prepareWait();
    return 0;
  }
  bool isVirtual() const override { return false; }
  std::int64_t t = 1'000'000'000;
};

// Ten bits at 115,200 bits per second.
constexpr std::int64_t kCharacterNs = 86'805;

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
      closeMaster();
    }
  }
  // The far end goes away, as when kt7-sim is killed.
  void closeMaster() {
    if (master >= 0) close(master);
    master = -1;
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

// Reads what reaches the far side until `wanted` bytes have come (the kernel hands them over
// on its own time) or a second has passed; how many came.
std::size_t farSide(int master, std::size_t wanted) {
  std::size_t got = 0;
  pollfd p{master, POLLIN, 0};
  while (got < wanted && poll(&p, 1, 1000) > 0) {
    std::uint8_t buffer[64];
    ssize_t n = read(master, buffer, sizeof buffer);
    if (n <= 0) break;
    got += static_cast<std::size_t>(n);
  }
  return got;
}

// A line on a pseudo-terminal of the test's own at 115,200 bits per second, on a stepped clock.
class PacedLine : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(pty.ok);
    std::string error;
    line = TermiosLine::openDevice(pty.path, error, CarrierMode::kAsReported, &clock);
    ASSERT_TRUE(line) << error;
    line->open(1);
  }
  PtyPair pty;
  SteppedClock clock;
  std::unique_ptr<TermiosLine> line;
};

// A pseudo-terminal takes every byte at once and reports no queue; the line still lets bytes go
// at its own speed. It has no clear-to-send to pace the sender with, so 128 may be on their way,
// as in a USB adapter's buffer: the sender keeps to the line's pace, wakes once every 112 bytes
// (the clock's waits are woken when 16 are left, then when all are out), and a stream stops
// soon after a refusal.
TEST_F(PacedLine, PacesItsQueueAtTheLineSpeed) {
  const std::int64_t start = clock.t;
  int sent = 0;
  while (sent < 1000 && line->transmitHoldingEmpty())
    line->transmit(static_cast<std::uint8_t>(sent++));
  EXPECT_EQ(sent, 128);
  EXPECT_FALSE(line->transmitterEmpty());
  clock.skipIdlePasses(kCharacterNs, 1, kNoEvent);  // the wait hands them over
  EXPECT_EQ(farSide(pty.master, 128), 128u);
  EXPECT_EQ(clock.nextEvent(clock.t), start + 112 * kCharacterNs);

  clock.t = start + kCharacterNs;
  EXPECT_TRUE(line->transmitHoldingEmpty());
  clock.t = start + 112 * kCharacterNs;
  EXPECT_EQ(clock.nextEvent(clock.t), start + 128 * kCharacterNs);
  EXPECT_FALSE(line->transmitterEmpty());
  clock.t = start + 128 * kCharacterNs;
  EXPECT_TRUE(line->transmitterEmpty());
  EXPECT_EQ(clock.nextEvent(clock.t), kNoEvent);

  // At 9,600 bits per second a character takes twelve times as long. The line's events are for
  // whoever waits on its transmitter: a loop that only reads (for the letter after a block) is
  // not woken for the byte it has just sent.
  line->setDivisor(12);
  line->transmit(0x55);
  EXPECT_EQ(clock.nextEvent(clock.t), kNoEvent);
  EXPECT_FALSE(line->transmitterEmpty());
  EXPECT_EQ(clock.nextEvent(clock.t), clock.t + 1'041'666);

  // The line leaves the clock when it goes.
  line.reset();
  EXPECT_EQ(clock.nextEvent(), kNoEvent);
}

// The clock's wait watches the line's descriptor only for a loop that reads the line: a byte
// that nobody takes would otherwise end every wait at once.
TEST_F(PacedLine, OffersItsDescriptorToLoopsThatRead) {
  EXPECT_EQ(line->readableDescriptor(0), -1);
  std::uint8_t buffer[16];
  line->receive(buffer, sizeof buffer);
  EXPECT_GE(line->readableDescriptor(clock.t), 0);
  EXPECT_EQ(line->readableDescriptor(clock.t + 1), -1);
}

// The far end stops reading (the programmer's process is stopped): the kernel's queue fills and
// refuses more. The byte it refused stays in the holding register, which reads as full, and goes
// out once the far end reads again: every byte arrives, in order, none twice.
TEST_F(PacedLine, AFullKernelQueueHoldsTheSenderBack) {
  int sent = 0;
  // The paced queue is emptied by the clock each time: only the kernel can refuse.
  while (sent < (1 << 22) && line->transmitHoldingEmpty()) {
    line->transmit(static_cast<std::uint8_t>(sent++ * 7));
    clock.t += 20 * kCharacterNs;
  }
  ASSERT_LT(sent, 1 << 22) << "the kernel never refused a byte";
  EXPECT_FALSE(line->transmitterEmpty());
  // Offered again soon, not at every look.
  EXPECT_GT(clock.nextEvent(clock.t), clock.t);
  EXPECT_LE(clock.nextEvent(clock.t), clock.t + 10'000'000);

  std::vector<std::uint8_t> arrived;
  auto readAll = [&] {
    pollfd p{pty.master, POLLIN, 0};
    while (poll(&p, 1, 100) > 0) {
      std::uint8_t buffer[4096];
      ssize_t n = read(pty.master, buffer, sizeof buffer);
      if (n <= 0) break;
      arrived.insert(arrived.end(), buffer, buffer + n);
    }
  };
  readAll();
  clock.t += 20 * kCharacterNs;
  ASSERT_TRUE(line->transmitHoldingEmpty());
  line->transmit(static_cast<std::uint8_t>(sent++ * 7));
  clock.skipIdlePasses(kCharacterNs, 1, kNoEvent);  // the wait hands it over
  clock.t += 20 * kCharacterNs;
  EXPECT_TRUE(line->transmitterEmpty());
  readAll();
  ASSERT_EQ(arrived.size(), static_cast<std::size_t>(sent));
  for (int i = 0; i < sent; ++i) ASSERT_EQ(arrived[i], static_cast<std::uint8_t>(i * 7)) << i;
  EXPECT_FALSE(line->hungUp());
}

// The far end goes away (kt7-sim killed, a USB adapter pulled): the line has hung up for good.
// The carrier reads as lost (a pseudo-terminal has no carrier line of its own), nothing more can
// be sent and nothing is left to wait for, and the clock's waits no longer watch the descriptor,
// which would now be ready for ever.
TEST_F(PacedLine, AHangUpIsALostCarrier) {
  std::uint8_t buffer[16];
  EXPECT_EQ(line->receive(buffer, sizeof buffer), 0);
  EXPECT_FALSE(line->hungUp());
  EXPECT_TRUE(line->carrierDetect());
  line->transmit(0x41);  // on its way when the far end goes

  pty.closeMaster();
  clock.t += 1'000'000;
  EXPECT_EQ(line->receive(buffer, sizeof buffer), 0);
  EXPECT_TRUE(line->hungUp());
  EXPECT_FALSE(line->carrierDetect());
  EXPECT_FALSE(line->clearToSend());
  EXPECT_FALSE(line->transmitHoldingEmpty());
  EXPECT_TRUE(line->transmitterEmpty());
  EXPECT_EQ(line->readableDescriptor(0), -1);
  EXPECT_EQ(clock.nextEvent(clock.t), kNoEvent);
  clock.t += 1'000'000;
  EXPECT_EQ(line->receive(buffer, sizeof buffer), 0);
  EXPECT_TRUE(line->hungUp());
}

// A write that fails for good is a hang-up too, seen by the sender as soon as its bytes go:
// before it waits.
TEST_F(PacedLine, AFailedWriteIsAHangUp) {
  pty.closeMaster();
  line->transmit(0x41);
  clock.skipIdlePasses(kCharacterNs, 1, kNoEvent);
  EXPECT_TRUE(line->hungUp());
  EXPECT_FALSE(line->carrierDetect());
}

// A byte that finds the line idle goes to the device at once (a block's "g"); those sent while
// it is on its way reach the device together, when the clock is about to wait, in one write
// instead of one a byte (the senders look at the line status before each byte, which must not
// send them either); the transmitter is not empty meanwhile.
TEST_F(PacedLine, HandsTheBytesOfAPassOverBeforeTheWait) {
  for (std::uint8_t b : {0x01, 0x02, 0x03}) {
    ASSERT_TRUE(line->transmitHoldingEmpty());
    EXPECT_EQ(line->transmitterEmpty(), b == 0x01);
    line->transmit(b);
  }
  EXPECT_EQ(farSide(pty.master, 1), 1u);
  clock.t += 10 * kCharacterNs;  // the line's own pace would have sent them by now
  EXPECT_FALSE(line->transmitterEmpty());
  pollfd p{pty.master, POLLIN, 0};
  EXPECT_EQ(poll(&p, 1, 50), 0) << "the bytes went before the wait";
  clock.skipIdlePasses(kCharacterNs, 1, kNoEvent);
  EXPECT_EQ(farSide(pty.master, 2), 2u);
  EXPECT_TRUE(line->transmitterEmpty());
}

}  // namespace
}  // namespace kt7::platform
