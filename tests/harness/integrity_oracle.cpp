#include "harness/integrity_oracle.h"

#include <bit>
#include <csignal>
#include <random>
#include <vector>

#include "buffer/buffer_store.h"
#include "catalogue/device_setup.h"
#include "catalogue/status_panel.h"
#include "harness/rig.h"
#include "ops/byte_lanes.h"
#include "ops/engines.h"
#include "platform/unwind.h"
#include "screen/screen.h"

namespace kt7::test {
namespace {

// The fault's point in the run: a count from 1 to its span, drawn from the seed.
long drawnCount(const OracleFault& fault, unsigned seed) {
  if (fault.span <= 0) return 0;
  std::mt19937 draw(seed * 7919u + 13u);
  return 1 + static_cast<long>(draw() % static_cast<unsigned long>(fault.span));
}

int drawnSignal(unsigned seed) {
  constexpr int kSignals[] = {SIGTERM, SIGINT, SIGHUP};
  return kSignals[seed % 3];
}

std::string simOptions(const OracleOperation& op, const OracleChip& chip, const OracleFault& fault,
                       unsigned seed) {
  std::string faultText = fault.options;
  const std::size_t k = faultText.find("%K");
  if (k != std::string::npos) faultText.replace(k, 2, std::to_string(drawnCount(fault, seed)));
  std::string options = std::string("chip=") + chip.part + ",fw=" + std::to_string(op.firmware) +
                        ",seed=" + std::to_string(seed);
  if (op.noBlock) options += ",noblock";
  if (!faultText.empty()) options += "," + faultText;
  return options;
}

bool isRead(OracleStep step) {
  return step == OracleStep::kStreamRead || step == OracleStep::kBlockRead;
}

int runStep(Kt7& kt, OracleStep step, const OracleChip& c) {
  switch (step) {
    case OracleStep::kWrite:
      return writeEngine(kt, c.start, c.end, c.bufferStart);
    case OracleStep::kVerify:
      return verifyEngine(kt, c.start, c.end, c.bufferStart);
    case OracleStep::kSumVerify:
      return sumVerifyEngine(kt, c.start, c.end, c.bufferStart);
    case OracleStep::kStreamRead:
      return readEngine(kt, c.start, c.end, c.bufferStart);
    case OracleStep::kBlockRead:
      return blockReadEngine(kt, c.start, c.end, c.bufferStart);
    case OracleStep::kNone:
      break;
  }
  return 0;
}

// The verdict on a run whose engines have all returned 0, while the program still holds the
// buffer: "" when the promise holds, else what broke it. `unchecked` is set for a success that
// carries no check (and says so).
std::string judge(Kt7& kt, const sim::Chip& socket, const OracleOperation& op,
                  const OracleChip& chip, const std::vector<std::uint8_t>& image,
                  const std::vector<std::int64_t>& lanes, bool& unchecked, bool& cancelling) {
  const std::int64_t count = static_cast<std::int64_t>(image.size());
  std::uint32_t sum = 0;
  if (isRead(op.first)) {
    const ReadCheckOutcome outcome = kt.readCheck.outcome;
    if (outcome == ReadCheckOutcome::kOff || outcome == ReadCheckOutcome::kUnavailable ||
        outcome == ReadCheckOutcome::kRefused) {
      unchecked = true;
      return "";
    }
    if (outcome != ReadCheckOutcome::kMatched) return "a read succeeded, its check not";
    std::int64_t firstWrong = -1;
    bool singleBits = true;
    std::int64_t drift = 0;  // the wrong bytes' effect on the sums
    for (std::size_t i = 0; i < image.size(); ++i) {
      if (!isResident(kt, lanes[i]) && makeResident(kt, static_cast<std::int32_t>(lanes[i])) != 0)
        return "the buffer could not be read back";
      const std::uint8_t b = *windowAt(kt.store, lanes[i]);
      if (b != image[i]) {
        if (firstWrong < 0) firstWrong = static_cast<std::int64_t>(i);
        singleBits = singleBits && std::has_single_bit(static_cast<unsigned>(b ^ image[i]));
        drift += int{b} - int{image[i]};
      }
      sum += b;
    }
    if (firstWrong >= 0) {
      const ReadCheck& check = kt.readCheck;
      cancelling = singleBits && drift % 0x10000 == 0 && check.rereads == 0 && !check.lineTrouble &&
                   !check.confirmed;
      return "the buffer differs from the chip at ROM address " +
             std::to_string(chip.start + firstWrong) +
             (cancelling ? " (single-bit errors that cancel in the sums)" : "");
    }
  } else {
    const bool writes = op.first == OracleStep::kWrite;
    if (writes && op.second == OracleStep::kNone) {
      unchecked = true;
      return "";
    }
    for (std::uint32_t a = 0; a < socket.size(); ++a) {
      const std::int64_t i = std::int64_t{a} - chip.start;
      const bool inRange = i >= 0 && i < count;
      const std::uint8_t want =
          inRange ? image[static_cast<std::size_t>(i)] : (writes ? 0xFF : socket.read(a));
      if (socket.read(a) != want) return "the chip differs from the image at " + std::to_string(a);
      if (inRange) sum += want;
    }
  }
  if (kt.link.CheckSum != static_cast<std::uint16_t>(sum))
    return "Check_Sum " + std::to_string(kt.link.CheckSum) + " is not the bytes' " +
           std::to_string(sum & 0xFFFF);
  return "";
}

}  // namespace

OracleTally runOracleCase(const OracleOperation& op, const OracleChip& chip,
                          const OracleFault& fault, unsigned seed, std::string* why) {
  OracleTally tally;
  auto broken = [&](const std::string& text) {
    ++tally.wrong;
    if (why) *why = text;
    return tally;
  };
  Rig rig(simOptions(op, chip, fault, seed));
  rig.options.readCheck = op.readCheck;

  std::mt19937 random(seed);
  const std::int64_t count = std::int64_t{chip.end} - chip.start + 1;
  // The image, and what the chip holds before: for a read the chip's bytes over a buffer that
  // holds other data, for a write a blank chip, for a verify the image with (on odd seeds) one
  // byte different.
  std::vector<std::uint8_t> image(static_cast<std::size_t>(count));
  for (auto& b : image) b = static_cast<std::uint8_t>(random());
  const bool writes = op.first == OracleStep::kWrite;
  const bool reads = isRead(op.first);
  std::int64_t differing = -1;
  if (op.first == OracleStep::kVerify || op.first == OracleStep::kSumVerify)
    if (seed % 2 == 1) differing = static_cast<std::int64_t>(random() % image.size());

  int result = 99, second = 99;
  bool started = false, selected = false, unchecked = false, judged = false, cancelling = false;
  std::string verdict;
  // The signal: counted in the clock's idle passes while the engines run, thrown as the
  // platform's handler would at its next idle pass.
  const long signalPass = fault.signal ? drawnCount(fault, seed) : 0;
  const int signal = drawnSignal(seed);
  bool inEngine = false, signalled = false;
  long passes = 0;
  if (fault.signal)
    rig.pc.clock.onIdle([&] {
      if (!inEngine || signalled || ++passes < signalPass) return;
      signalled = true;
      throw platform::Terminated{signal};
    });
  std::vector<std::uint8_t> before;
  rig.keys().call([&] {
    Kt7& kt = rig.kt();
    started = true;
    clearWindow(kt, 2, 2, 15, 50, 0x07);
    // A programmer that cannot be reached for the part's set-up fails the start openly.
    if (selectByName(kt, chip.part, 0) != 0) return;
    selected = true;
    refreshStatusPanel(kt);
    kt.device.BusSize = static_cast<std::int16_t>(chip.busSize);
    kt.device.RomNumber = static_cast<std::int16_t>(chip.romNumber);
    sim::Chip& socket = rig.programmer().chip();
    std::vector<std::int64_t> lanes;
    const LaneWalk walk = laneWalk(kt.device, chip.start, chip.end, chip.bufferStart);
    for (std::int64_t a = walk.first; a <= walk.last; a = nextLaneAddress(walk, a))
      lanes.push_back(a);
    for (std::size_t i = 0; i < image.size(); ++i) {
      const auto at = static_cast<std::uint32_t>(chip.start + static_cast<std::int64_t>(i));
      std::uint8_t buffered = image[i];
      if (reads) {
        socket.write(at, image[i]);
        buffered = static_cast<std::uint8_t>(~image[i]);
      } else if (!writes) {
        const bool spoilt = static_cast<std::int64_t>(i) == differing;
        socket.write(at, spoilt ? static_cast<std::uint8_t>(image[i] ^ 0x10) : image[i]);
      }
      if (!isResident(kt, lanes[i])) makeResident(kt, static_cast<std::int32_t>(lanes[i]));
      *windowForWrite(kt, lanes[i]) = buffered;
    }
    before.assign(socket.contents().begin(), socket.contents().end());
    inEngine = true;
    result = runStep(kt, op.first, chip);
    if (result == 0 && op.second != OracleStep::kNone) second = runStep(kt, op.second, chip);
    inEngine = false;
    if (result == 0 && (op.second == OracleStep::kNone || second == 0)) {
      judged = true;
      verdict = judge(kt, socket, op, chip, image, lanes, unchecked, cancelling);
    }
  });
  const RunResult ran = rig.run();
  if (!started) {
    // A line that fails before the program is up (a hang-up at the greeting) ends the start-up
    // openly, with its message and exit code 1.
    if (ran.exitCode != 1) return broken("the program never reached its first key wait");
    ++tally.failed;
    return tally;
  }
  if (!selected) {
    ++tally.failed;
    return tally;
  }
  if (signalled && !judged) {
    // A signal in the middle of an operation ends the run with 128 + its number, and nothing
    // but the image's bytes reaches the chip: a cut write leaves each byte as it was or the
    // image's, any other operation leaves the chip alone.
    if (ran.exitCode != 128 + signal)
      return broken("a signal ended the run with exit code " + std::to_string(ran.exitCode));
    const sim::Chip& socket = rig.programmer().chip();
    for (std::uint32_t a = 0; a < socket.size(); ++a) {
      const std::int64_t i = std::int64_t{a} - chip.start;
      const bool imageByte =
          writes && i >= 0 && i < count && socket.read(a) == image[static_cast<std::size_t>(i)];
      if (socket.read(a) != before[a] && !imageByte)
        return broken("after the signal the chip holds a byte not the image's at " +
                      std::to_string(a));
    }
    ++tally.failed;
    return tally;
  }
  if (!judged) {
    // A failure returns -1 after its message, or waits for the key of its box, which nothing
    // answers here (the run then ends as a headless one would, with exit code 3).
    const int failedWith = result != 0 ? result : second;
    if (failedWith != -1 && failedWith != 99)
      return broken("an engine returned " + std::to_string(failedWith));
    ++tally.failed;
    return tally;
  }
  if (!verdict.empty()) {
    tally.cancelling += cancelling ? 1 : 0;
    return broken(verdict);
  }
  if (unchecked)
    ++tally.unchecked;
  else
    ++tally.exact;
  return tally;
}

}  // namespace kt7::test
