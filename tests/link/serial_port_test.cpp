#include <gtest/gtest.h>

#include "link/serial_port.h"
#include "link_fixture.h"

namespace kt7::test {
namespace {

using SerialPortTest = OnFakeLine;

std::string drain(LinkContext& kt) {
  std::string out;
  for (int b = rxGet(kt); b >= 0; b = rxGet(kt)) out += static_cast<char>(b);
  return out;
}

// Bytes that find the ring full wait in the line (a tty's kernel buffer) until there is room,
// instead of being lost.
TEST_F(SerialPortTest, AFullRingLeavesFurtherBytesInTheLine) {
  line->arriveNow(std::string(1024, 'a') + "bc");
  EXPECT_EQ(rxCount(kt), 1024);
  EXPECT_EQ(drain(kt), std::string(1024, 'a') + "bc");
  EXPECT_EQ(rxGet(kt), -1);
  EXPECT_EQ(kt.serial.RxLevel, 0);
}

TEST_F(SerialPortTest, BytesComeOutInArrivalOrderAcrossTheWrap) {
  line->arriveNow(std::string(1000, 'x'));
  EXPECT_EQ(rxCount(kt), 1000);
  EXPECT_EQ(drain(kt).size(), 1000u);
  line->arriveNow("0123456789abcdefghijklmnopqrstuvwxyz");
  EXPECT_EQ(rxCount(kt), 36);
  EXPECT_EQ(drain(kt), "0123456789abcdefghijklmnopqrstuvwxyz");
  EXPECT_LT(kt.serial.RxHead, 100);  // it went past 1,023 and on from 0
}

TEST_F(SerialPortTest, RingKeepsItsBytesAcrossSpeedChangesAndReopening) {
  line->arriveNow("abc");
  EXPECT_EQ(rxCount(kt), 3);
  setDivisor(kt, 1);
  closePort(kt);
  openPort(kt, kDivisor38400, 0x3F8);
  EXPECT_EQ(drain(kt), "abc");
  EXPECT_EQ(line->divisors, (std::vector<std::uint16_t>{12, 1, 3}));
}

TEST_F(SerialPortTest, ClosingTurnsDtrAndRtsOff) {
  EXPECT_TRUE(line->dtr && line->rts);
  closePort(kt);
  EXPECT_FALSE(line->dtr);
  EXPECT_FALSE(line->rts);
}

TEST_F(SerialPortTest, RxGetOnAnEmptyRingChangesNothing) {
  EXPECT_EQ(rxGet(kt), -1);
  EXPECT_EQ(kt.serial.RxHead, 0);
  EXPECT_EQ(kt.serial.RxTail, 0);
  EXPECT_EQ(kt.serial.RxLevel, 0);
}

// A look at the ring right after a byte went out is no idle pass (on the real clock an idle
// pass pauses, which would halve a transfer's speed); an empty look is one.
TEST_F(SerialPortTest, ALookAfterSendingIsNoIdlePass) {
  int idleRuns = 0;
  pc.clock.onIdle([&] { ++idleRuns; });
  for (int i = 0; i < 10'000; ++i) {
    writeTransmitRegister(kt, 0x55);
    rxCount(kt);
  }
  EXPECT_EQ(idleRuns, 0);
  for (int i = 0; i < 10'000; ++i) rxCount(kt);
  EXPECT_GT(idleRuns, 0);
}

}  // namespace
}  // namespace kt7::test
