// The waits that poll the line jump over idle passes in virtual time; they must end exactly as
// the same waits made pass by pass: same result, same budget left, same clock time.
#include "link/line_wait.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "link/command_link.h"
#include "link/program_upload.h"
#include "link/sim_rig.h"
#include "link/speed.h"
#include "link/tick_counter.h"
#include "link_fixture.h"

namespace kt7::test {
namespace {

// Clock times in these tests are nanoseconds, so this is one millisecond.
constexpr std::int64_t kMs = 1'000'000;

// What one run of a wait leaves to compare. The result and the elapsed time must be equal in both
// modes; the count of passes is the one figure that has to differ.
struct WaitOutcome {
  long result = 0;
  std::int64_t elapsed = 0;
  std::int64_t polls = 0;  // passes made one by one
};

// A wait on a scripted line whose far end is set up by `arrange`.
struct WaitCase {
  const char* name;
  std::function<void(FakeLine&, TestPc&, std::int64_t now)> arrange;
  std::function<long(LinkContext&)> wait;
};

// Each call builds its own PC, clock and line, so a stepped run and a jumping run of the same case
// start from the same state and share nothing. The mode is set before the port is opened and holds
// for the whole run.
WaitOutcome runWait(const WaitCase& c, bool jumps) {
  TestPc pc;
  pc.clock.setJumps(jumps);
  LinkContext kt{pc.pc};
  auto owned = std::make_unique<FakeLine>(pc.clock);
  // The reference is taken before ownership moves into the context. It stays valid because the
  // move hands over the pointer, not the line itself.
  FakeLine& line = *owned;
  kt.serial.line = std::move(owned);
  openPort(kt, 12, 0x3F8);
  // The case gets the time after the port is open, so its events are placed relative to the start
  // of the wait and not to the clock's zero.
  c.arrange(line, pc, pc.clock.now());
  std::int64_t start = pc.clock.now();
  // Both starting values are read after the setup, so the differences below cover the wait alone.
  std::int64_t polls = pc.clock.polls();
  WaitOutcome out;
  out.result = c.wait(kt);
  out.elapsed = pc.clock.now() - start;
  out.polls = pc.clock.polls() - polls;
  return out;
}

// The cast drops the fraction of a nanosecond. Fractions of a tick are allowed so that a case can
// put a byte just inside or just outside a limit counted in whole ticks.
std::int64_t ticks(double n) {
  return static_cast<std::int64_t>(n * platform::kTickNs);
}

// The result folds in what is left of a budget, so that a wrong count shows.
long budgetWait(LinkContext& kt, std::int32_t budget) {
  bool byte = awaitRingByte(kt, budget);
  // The wait lowers the caller's budget as it goes. A byte that comes with 40,000 passes left
  // gives 1,040,000; a wait that ends without one gives the bare remainder, so the two endings
  // can't be mixed up.
  return byte ? 1'000'000L + budget : budget;
}

// Each case is run twice, pass by pass for the reference and then with jumps, and the outcomes are
// compared. No expected value is written down, so a case needs only a situation and a number that
// would show a difference.
TEST(LineWaits, EndAsPassByPassAtAFractionOfThePolls) {
  auto nothing = [](FakeLine&, TestPc&, std::int64_t) {};
  const WaitCase cases[] = {
      {"budget runs out", nothing, [](LinkContext& kt) { return budgetWait(kt, 100'000); }},
      {"byte before the budget ends",
       [](FakeLine& l, TestPc&, std::int64_t now) { l.arriveAt(now + 50 * kMs, "x"); },
       [](LinkContext& kt) { return budgetWait(kt, 100'000); }},
      {"byte just after the budget ends",
       [](FakeLine& l, TestPc&, std::int64_t now) {
         // One nanosecond past the time that 100,000 passes take. A jump that went to the next
         // event without stopping at the end of the budget would find this byte and change the
         // result.
         l.arriveAt(now + 100'000 * platform::kVirtualPollNs + 1, "x");
       },
       [](LinkContext& kt) { return budgetWait(kt, 100'000); }},
      {"a key comes during a wait that does not read keys",
       [](FakeLine&, TestPc& pc, std::int64_t) { pc.keys.after(kMs).key(0x1C0D); },
       [](LinkContext& kt) { return budgetWait(kt, 1'000'000); }},
      {"byte within the tick limit",
       [](FakeLine& l, TestPc&, std::int64_t now) { l.arriveAt(now + ticks(6.9), "x"); },
       [](LinkContext& kt) { return static_cast<long>(awaitRingByteTicks(kt, 6)); }},
      {"byte after the tick limit",
       [](FakeLine& l, TestPc&, std::int64_t now) { l.arriveAt(now + ticks(7.05), "x"); },
       [](LinkContext& kt) { return static_cast<long>(awaitRingByteTicks(kt, 6)); }},
      {"reply line with gaps",
       [](FakeLine& l, TestPc&, std::int64_t now) {
         // The two pieces lie 5.5 ticks apart, so the reader has to wait again in the middle of
         // the line.
         l.arriveAt(now + ticks(2.5), "o");
         l.arriveAt(now + ticks(8), "k\r");
       },
       [](LinkContext& kt) {
         char reply[kReplySize];
         // A failed read gives -1, which an empty reply, with length 0, can't be taken for.
         return readLine(kt, reply) == 0 ? static_cast<long>(std::string(reply).size()) : -1L;
       }},
      {"transmitter that never takes a byte",
       [](FakeLine& l, TestPc&, std::int64_t) { l.holdingEmpty = false; },
       [](LinkContext& kt) { return static_cast<long>(sendCharRaw(kt, 'a')); }},
      {"transmitter that never drains",
       [](FakeLine& l, TestPc&, std::int64_t) { l.holdingEmpty = false; },
       [](LinkContext& kt) { return static_cast<long>(awaitTransmitterEmpty(kt, 18)); }},
      {"delay units", nothing,
       [](LinkContext& kt) {
         // The delay has no result to compare, so the constant leaves the elapsed time and the
         // passes to decide the case.
         delayUnits(kt, 100);
         return 0L;
       }},
      {"calibration", nothing,
       [](LinkContext& kt) {
         calibrateDelay(kt);
         return static_cast<long>(kt.link.DelayCalibration);
       }},
      {"calibration while bytes arrive",
       [](FakeLine& l, TestPc&, std::int64_t now) {
         // One byte per millisecond, from 1 to 199 ms after the start: a jump may go no further
         // than the next arrival, so the idle stretches stay short.
         for (int i = 1; i < 200; ++i) l.arriveAt(now + i * kMs, "z");
       },
       [](LinkContext& kt) {
         calibrateDelay(kt);
         return static_cast<long>(kt.link.BusyCounter);
       }},
  };
  for (const WaitCase& c : cases) {
    SCOPED_TRACE(c.name);
    WaitOutcome stepped = runWait(c, false);
    WaitOutcome jumped = runWait(c, true);
    EXPECT_EQ(jumped.result, stepped.result);
    EXPECT_EQ(jumped.elapsed, stepped.elapsed);
    // The jumps must save at least this much, or the equal results would prove nothing. If
    // stepping takes 100,000 passes, jumping has to stay below 5,000.
    EXPECT_LT(jumped.polls * 20, stepped.polls) << stepped.polls << " passes one by one";
  }
}

// A line that hangs up can bring nothing more: every wait for it ends at once, whatever its own
// limit (ticks, a budget of passes, none at all while the carrier is present).
TEST(LineWaits, AHangUpEndsEveryWaitAtOnce) {
  constexpr std::int64_t kHangUp = 30 * kMs;
  auto hangUp = [](FakeLine& l, TestPc&, std::int64_t now) { l.hangsUpAt = now + kHangUp; };
  auto stalled = [](FakeLine& l, TestPc&, std::int64_t now) {
    // With the holding register kept full, the waits on the transmitter can't end by success
    // before the hang-up.
    l.holdingEmpty = false;
    l.hangsUpAt = now + kHangUp;
  };
  const WaitCase cases[] = {
      {"a budget of passes", hangUp,
       [](LinkContext& kt) {
         std::int32_t budget = 1'000'000;
         return static_cast<long>(awaitRingByte(kt, budget));
       }},
      {"a reply within ticks", hangUp,
       [](LinkContext& kt) {
         char reply[kReplySize];
         return static_cast<long>(readLine(kt, reply));
       }},
      {"a reply while the carrier is present", hangUp,
       [](LinkContext& kt) { return static_cast<long>(awaitRingByteCarrier(kt)); }},
      {"room in the transmitter", stalled,
       [](LinkContext& kt) { return static_cast<long>(sendCharRaw(kt, 'a')); }},
      {"the transmitter to drain", stalled,
       [](LinkContext& kt) { return static_cast<long>(awaitTransmitterEmpty(kt, 18)); }},
  };
  // No byte, no reply, no carrier, no room; and nothing left to wait for in the transmitter.
  const long results[] = {0, -1, 0, -1, 1};
  // Results are matched to cases by position, and the loop runs over the cases. A new case needs
  // its result at the same place in the other array, or the loop reads past its end.
  for (std::size_t i = 0; i < std::size(cases); ++i) {
    SCOPED_TRACE(cases[i].name);
    WaitOutcome out = runWait(cases[i], true);
    EXPECT_EQ(out.result, results[i]);
    // The wait may end neither before the hang-up nor a full millisecond after it: from 30 ms up
    // to, but not including, 31 ms.
    EXPECT_GE(out.elapsed, kHangUp);
    EXPECT_LT(out.elapsed, kHangUp + kMs);
  }
}

// Whole exchanges against the simulated programmer: every byte crosses the line at the same
// moment whether the waits jump or not.
TEST(LineWaits, ExchangesWithTheProgrammerKeepTheirTiming) {
  // One exchange, with the options that shape the simulated programmer's behaviour. It takes the
  // whole rig because some exchanges have to prepare the link first.
  struct Exchange {
    const char* name;
    const char* options;
    std::function<long(SimRig&)> run;
  };
  const Exchange cases[] = {
      {"speed negotiation", "patternerr=1",
       [](SimRig& rig) { return static_cast<long>(negotiateSpeed(rig.kt)); }},
      {"negotiation falling back to 9600", "patternnone=38400,patternnone=19200,patternnone=9600",
       [](SimRig& rig) { return static_cast<long>(negotiateSpeed(rig.kt)); }},
      {"image upload paced by CTS", "",
       [](SimRig& rig) {
         // Puts both ends at 115,200 bits per second before the upload starts.
         rig.fastLink();
         return static_cast<long>(uploadProgram(rig.kt, 0x6C));
       }},
  };
  // Turns the tap's records into pairs of time and value, which vectors can compare directly; the
  // tap's own byte type has no equality operator.
  auto timeline = [](const std::vector<TapLine::Byte>& bytes) {
    std::vector<std::pair<std::int64_t, int>> t;
    for (const auto& b : bytes) t.emplace_back(b.at, b.value);
    return t;
  };
  for (const Exchange& c : cases) {
    SCOPED_TRACE(c.name);
    SimRig stepped(c.options);
    // Only this rig's clock is changed; the other keeps the mode it was built with.
    stepped.clock.setJumps(false);
    SimRig jumped(c.options);
    std::int64_t steppedPolls = stepped.clock.polls();
    std::int64_t jumpedPolls = jumped.clock.polls();
    // The order in which the two runs are made doesn't matter, since each rig has its own clock,
    // programmer and tap.
    EXPECT_EQ(c.run(jumped), c.run(stepped));
    // From here on the two variables hold the passes made during the exchange, no longer the
    // counts at its start.
    steppedPolls = stepped.clock.polls() - steppedPolls;
    jumpedPolls = jumped.clock.polls() - jumpedPolls;
    EXPECT_EQ(jumped.clock.now(), stepped.clock.now());
    EXPECT_EQ(timeline(jumped.tap->sent), timeline(stepped.tap->sent));
    EXPECT_EQ(timeline(jumped.tap->received), timeline(stepped.tap->received));
    EXPECT_EQ(jumped.link().BlockMask, stepped.link().BlockMask);
    EXPECT_EQ(jumped.link().CheckSum, stepped.link().CheckSum);
    // Jumping must take less than a quarter of the passes: under 1,000 where stepping takes 4,000.
    EXPECT_LT(jumpedPolls * 4, steppedPolls);
  }
}

}  // namespace
}  // namespace kt7::test
