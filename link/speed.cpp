#include "link/speed.h"

#include <cstring>

#include "core/link_context.h"
#include "core/protocol_words.h"
#include "link/command_link.h"
#include "link/line_wait.h"
#include "link/serial_port.h"
#include "link/speed_table.h"
#include "link/tick_counter.h"
#include "platform/console/attributes.h"
#include "screen/screen.h"
#include "screen/scroll_list.h"

namespace kt7 {
namespace {

static_assert(kSpeedTable[0][0].divisor == kDivisor9600 &&
                  kSpeedTable[0][2].divisor == kDivisor38400,
              "the fixed speeds of start-up are entries of the table in use");

constexpr int kPatternLength = 256;
constexpr int kMaxAttempts = 20;
constexpr int kTopSpeedTests = 3;

constexpr const char* kSpeedLabels[] = {" 9600bps", "19200bps", "38400bps", "57600bps",
                                        "115200bps"};

const SpeedEntry& entryInUse(const LinkContext& kt, int index) {
  return speedEntry(kt.link.SpeedTableRow, index);
}

std::uint16_t divisorOf(const SpeedEntry& e) {
  return static_cast<std::uint16_t>(e.divisor);
}

struct Pattern {
  int received = 0;
  std::uint16_t sum = 0;
  int firstMismatch = 0;  // the position of the first wrong byte; -1 for position 0
};

// The wait for each further byte of the pattern, in delay units: 10 would be 11 ms, less than a
// USB adapter's latency timer (16 ms, it hands received bytes over in packets) or a busy PC's
// delays, which would cut a pattern that is coming perfectly well.
constexpr int kPatternByteUnits = 20;

// The test pattern 0, 1, ..., 255 as far as it comes: about 110 ms for the first byte and
// 22 ms for each further one, in delay units so that the wait fits every speed.
Pattern receivePattern(LinkContext& kt) {
  LinkState& s = kt.link;
  Pattern p;
  s.BusyCounter = s.DelayCalibration * 100;
  while (p.received < kPatternLength) {
    if (!awaitRingByte(kt, s.BusyCounter)) break;
    s.BusyCounter = s.DelayCalibration * kPatternByteUnits;
    int byte = rxGet(kt);
    p.sum = static_cast<std::uint16_t>(p.sum + byte);
    if (p.firstMismatch == 0 && byte != p.received) p.firstMismatch = p.received ? p.received : -1;
    ++p.received;
  }
  return p;
}

// The rest of a pattern that stopped short (a programmer or a PC held up on a busy machine) may
// still be on its way: it is dropped until the line has been quiet as long as a byte was waited
// for, so that no test and no command after it takes it for its own answer.
void dropPatternRest(LinkContext& kt) {
  LinkState& s = kt.link;
  for (int dropped = 0; dropped < 4 * kPatternLength; ++dropped) {
    s.BusyCounter = s.DelayCalibration * kPatternByteUnits;
    if (!awaitRingByte(kt, s.BusyCounter)) return;
    rxGet(kt);
  }
}

// Block mode at the negotiated block length, confirmed by the echo; "@n" after four failures.
void enterBlockMode(LinkContext& kt) {
  LinkState& s = kt.link;
  delayUnits(kt, 10);
  if (s.FirmwareVersion == 20) s.BlockMask = 0xFF;
  const protocol::CommandText command =
      protocol::blockModeCommand(s.FirmwareVersion, static_cast<std::uint8_t>(s.BlockMask));
  char reply[kReplySize];
  for (int attempt = 0; attempt < 4; ++attempt) {
    sendLine(kt, command.text);
    if (readLine(kt, reply) == 0 && std::strcmp(reply, command.text) == 0) return;
  }
  s.BlockModeOn = 0;
  sendLine(kt, protocol::kBlockModeOff);
}

// Resets the programmer's receiver with a break and puts both ends at 9,600 bits per second
// with 8-byte blocks: the one state both ends are known to share after a negotiation that
// found nothing better.
void fallBackTo9600(LinkContext& kt) {
  LinkState& s = kt.link;
  sendBreak(kt);
  drainRing(kt);
  s.SpeedIndex = 0;
  setDivisor(kt, divisorOf(entryInUse(kt, 0)));
  s.BlockMask = 0x07;
  delayUnits(kt, 10);
}

}  // namespace

std::int16_t negotiateSpeed(LinkContext& kt) {
  LinkState& s = kt.link;
  int clean = 0;
  int errored = 0;
  int attempt = 0;
  s.SpeedIndex = 2;
  while (attempt < kMaxAttempts) {
    const SpeedEntry& e = entryInUse(kt, s.SpeedIndex);
    if (sendCommand(kt, protocol::speedCommand(e.code, protocol::kSpeedTest).text) != 0) return -1;
    // The programmer switches after the line; the PC follows once the command is out.
    delayUnits(kt, 10);
    setDivisor(kt, divisorOf(e));

    Pattern p = receivePattern(kt);
    if (p.received < kPatternLength) dropPatternRest(kt);
    if (static_cast<std::int16_t>(p.sum) > 0) {
      if (e.code > 2) {
        s.SpeedIndex += 1;
      } else if (p.firstMismatch != 0) {
        errored += 1;
      } else {
        clean += 1;
      }
      if (clean + errored >= kTopSpeedTests) break;
      continue;
    }
    if (p.sum == 0 && p.received == 0 && attempt > 5) {
      // Not a byte after many failures.
      fallBackTo9600(kt);
      break;
    }
    // A clean restart of the UART at the speed just tried, then one speed lower.
    closePort(kt);
    openPort(kt, divisorOf(e), s.PortBase);
    if (s.SpeedIndex > 0) s.SpeedIndex -= 1;
    attempt += 1;
  }
  // Both ends still run at the speed last tried, which SpeedIndex no longer names.
  if (attempt == kMaxAttempts) fallBackTo9600(kt);

  const SpeedEntry& e = entryInUse(kt, s.SpeedIndex);
  if (e.code <= 4) {
    if (errored == 0)
      s.BlockMask = 0x3F;
    else if (clean == 2 && errored == 1)
      s.BlockMask = 0x1F;
    else
      s.BlockMask = 0x0F;
  }
  if (s.BlockModeOn == 1) enterBlockMode(kt);
  s.LinkSpeed = kBitRateBase / e.divisor;
  return 0;
}

void selectSpeed(LinkContext& kt) {
  const int count = kt.link.FirmwareVersion < 30 ? 3 : 5;
  setTextPosition(kt, 3, 6);
  print(kt, "Select communication speed.");
  paintFrame(kt, 3, 4, 38, count + 2, platform::kFrameAttr);
  // Every entry fits inside the frame; the cursor starts on the first one, not on the speed in
  // use, and wraps round at the ends.
  ScrollList list = dialogChoiceList(4, count, [](ScreenContext& k, int row, int entry) {
    setTextPosition(k, row, 6);
    print(k, "%s", kSpeedLabels[entry]);
  });
  drawListRows(kt, list);
  for (;;) {
    switch (scanCodeOf(listKey(kt, list))) {
      case kScanEsc:
        return;
      case kScanEnter: {
        const SpeedEntry& e = entryInUse(kt, list.cursor);
        if (sendCommand(kt, protocol::speedCommand(e.code, protocol::kSpeedSwitch).text) != 0)
          return;
        // The programmer switches after the carriage return has gone out.
        drainTransmitter(kt);
        setDivisor(kt, divisorOf(e));
        kt.link.LinkSpeed = kBitRateBase / e.divisor;
        kt.link.SpeedIndex = static_cast<std::int16_t>(list.cursor);
        refreshStatusHook(kt);
        return;
      }
      default:
        break;
    }
  }
}

}  // namespace kt7
