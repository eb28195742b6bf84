// The data operations end to end: the main loop's items on the simulated chip.
#include <gtest/gtest.h>

#include <csignal>

#include "ops/engines.h"
#include "ops/ops_rig.h"
#include "platform/signals.h"
#include "screen/screen.h"
#include "sim/frame.h"
#include "sim/options.h"
#include "testing/scripted_input.h"
#include "testing/termination_reset.h"

namespace kt7::test {
namespace {

std::vector<std::uint8_t> patternBytes(std::int64_t from, std::int64_t count) {
  std::vector<std::uint8_t> v;
  for (std::int64_t a = from; a < from + count; ++a) v.push_back(opsPattern(a));
  return v;
}

TEST(Flows, WriteThenVerifyLeavesTheBufferOnTheChip) {
  for (const char* fw : {"fw=39", "fw=40"}) {
    SCOPED_TRACE(fw);
    OpsRig rig(fw);
    rig.atStart([](Kt7& kt) { fillBuffer(kt, 0, 0x8000, opsPattern); }).operation('7');
    rig.then([](OpsRig& r) {
      EXPECT_EQ(r.kt().state.LastOperation, 6);
      EXPECT_EQ(r.kt().state.BatchMode, 0);
    });
    EXPECT_EQ(rig.run().exitCode, 3);
    EXPECT_EQ(rig.chip(0, 0x8000), patternBytes(0, 0x8000));
    EXPECT_EQ(rig.commandsStartingWith("W").size(), 1u);
    EXPECT_EQ(rig.commandsStartingWith(std::string(fw) == "fw=39" ? "V" : "s").empty(), false);
    EXPECT_EQ(rig.tones(), 1);
    EXPECT_TRUE(rig.keys().exhausted());
  }
}

TEST(Flows, ReadThenVerifyFillsTheBufferFromTheChip) {
  OpsRig rig;
  std::vector<std::uint8_t> buffer;
  rig.atStart([&](Kt7&) {
       for (std::uint32_t a = 0; a < 0x8000; ++a) rig.programmer().chip().write(a, opsPattern(a));
     })
      .operation('8');
  rig.then([&](OpsRig& r) {
    buffer = r.buffer(0, 0x8000);
    EXPECT_EQ(r.kt().state.LastOperation, 7);
  });
  rig.run();
  EXPECT_EQ(buffer, patternBytes(0, 0x8000));
  EXPECT_EQ(rig.programmer().log().letters().back(), 'e');
  // The read's own check asks the 41 block sums, and the verify asks them again.
  EXPECT_EQ(rig.commandsStartingWith("s").size(), 2 * 41u);
  EXPECT_EQ(rig.tones(), 1);
}

TEST(Flows, AFailedWriteIsNotRepeatedAndSoundsNoSuccess) {
  OpsRig rig;
  rig.atStart([&](Kt7& kt) {
       fillBuffer(kt, 0, 0x8000, opsPattern);
       rig.programmer().chip().write(0x100, 0x00);
     })
      .operation('3');
  rig.keys().type("x");  // the failure's key
  rig.then([](OpsRig& r) {
    EXPECT_EQ(r.kt().state.LastOperation, 1);
    EXPECT_EQ(r.kt().state.MenuItem, 2);
  });
  rig.run();
  // The engine's three tones and no beep of success.
  EXPECT_EQ(rig.tones(), 3);
  EXPECT_TRUE(rig.keys().exhausted());
}

TEST(Flows, RepeatAndShiftEnterRunOnTheStoredRange) {
  OpsRig rig("prog=0");
  rig.atStart([](Kt7& kt) { fillBuffer(kt, 0, 0x8000, opsPattern); })
      .operation('3', {"000100", "0001FF", "000100"});
  // REPEAT asks nothing; nor does Enter while Shift is held on an operation item.
  rig.keys().type("9").key(kKeyEnter);
  rig.keys().type("3").shift(platform::kLeftShift).key(kKeyEnter).shift(0);
  rig.then([](OpsRig& r) {
    EXPECT_EQ(r.kt().state.MenuItem, 2);
    EXPECT_EQ(r.kt().state.LastOperation, 2);
  });
  rig.run();
  EXPECT_EQ(rig.commandsStartingWith("W"), (std::vector<std::string>(3, "W0001000001FF")));
  EXPECT_EQ(rig.chip(0x100, 0x100), patternBytes(0x100, 0x100));
  EXPECT_EQ(rig.chip(0xFF, 1), std::vector<std::uint8_t>{0xFF});
  EXPECT_EQ(rig.tones(), 3);
  EXPECT_TRUE(rig.keys().exhausted());
}

TEST(Flows, TheBlockSumVerifyOfA4MiBDeviceSendsNoData) {
  OpsRig rig("chip=MBM29F033");
  OpsRig::EngineRun run;
  rig.engine(
      run, [](Kt7& kt) { selectPart(kt, "MBM29F033"); },
      [](Kt7& kt) { return sumVerifyEngine(kt, 0, 0x3FFFFF, 0); });
  rig.run();
  EXPECT_EQ(run.result, 0);
  int blocks = 0;
  for (const std::string& c : run.commands) {
    EXPECT_TRUE(c.starts_with("s")) << c;
    blocks += c.starts_with("s");
  }
  EXPECT_EQ(blocks, 41);
  // The time is the programmer's: its sums and the short lines. The engine adds up its own 4 MiB
  // meanwhile, at memory speed, not as 4 Mi looks at the line.
  const std::int64_t lineChars = 40 * (15 + 8) + (14 + 8);
  const std::int64_t programmer =
      std::int64_t{0x400000} * sim::SimOptions{}.sumNsPerByte + lineChars * sim::frameNs(1);
  EXPECT_GT(run.took, programmer);
  EXPECT_LT(run.took, programmer + programmer / 50);
}

TEST(Flows, AWriteAtFullSpeedTakesTheLinesTime) {
  OpsRig rig("prog=0,chip=AM29F040");
  OpsRig::EngineRun run;
  rig.engine(
      run,
      [](Kt7& kt) {
        selectPart(kt, "AM29F040");
        fillBuffer(kt, 0, 0x80000, opsPattern);
      },
      [](Kt7& kt) { return writeEngine(kt, 0, 0x7FFFF, 0); });
  rig.run();
  ASSERT_EQ(run.result, 0);
  EXPECT_EQ(rig.kt().link.LinkSpeed, 115200);
  const double line = 0x80000 * static_cast<double>(sim::frameNs(1));
  EXPECT_NEAR(static_cast<double>(run.took), line, line / 100);
  EXPECT_EQ(rig.chip(0x7FF00, 0x100), patternBytes(0x7FF00, 0x100));
}

// A signal in the middle of a write ends it within a second: the link is reset, the normal
// shutdown follows, and the run ends with 128 + the signal.
TEST(Flows, ASignalEndsAWriteAndTheRun) {
  platform::TerminationSignals guard;
  OpsRig rig;
  const std::int64_t at = 1'000'000'000;
  bool raised = false;
  rig.pc.clock.onIdle([&] {
    if (!raised && rig.pc.clock.now() >= at && rig.hasProgrammer() &&
        !rig.commandsStartingWith("W").empty()) {
      raised = true;
      std::raise(SIGTERM);
    }
  });
  rig.atStart([](Kt7& kt) {
       selectPart(kt, "AM29F040");
       fillBuffer(kt, 0, 0x80000, opsPattern);
     })
      .operation('3');
  RunResult r = rig.run();
  platform::forgetTerminationForTests();
  EXPECT_TRUE(raised);
  EXPECT_EQ(r.exitCode, 128 + SIGTERM);
  // The break came within a second of the signal, and the shutdown spoke at 9,600.
  std::int64_t breakAt = -1;
  for (const auto& e : rig.programmer().log().events)
    if (e.kind == sim::SimEventKind::kBreak && e.at >= at) {
      breakAt = e.at;
      break;
    }
  ASSERT_GE(breakAt, at);
  EXPECT_LT(breakAt - at, 1'000'000'000);
  std::vector<std::string> c = rig.commands();
  ASSERT_GE(c.size(), 2u);
  EXPECT_EQ(c[c.size() - 2], "@n");
  EXPECT_EQ(c.back(), "X1Ff");
  EXPECT_EQ(rig.programmer().firmware().divisor(), 12);
  EXPECT_EQ(rig.chip(0x7FFFF, 1), std::vector<std::uint8_t>{0xFF});
  EXPECT_TRUE(rig.spillFiles().empty());
}

// The waits without a time limit: Esc ends them; with no key source, the silence limit does.
TEST(Flows, OpenWaitsEndOnEscOrSilence) {
  using Engine = int (*)(Kt7&, std::int32_t, std::int32_t, std::int32_t);
  struct Case {
    const char* name;
    const char* options;
    Engine engine;
    bool esc;
  };
  const Case cases[] = {
      {"no final letter, Esc", "nofinal", &writeEngine, true},
      {"no final letter, nobody at the keys", "nofinal", &writeEngine, false},
      {"clear-to-send held low, Esc", "cts=low", &writeEngine, true},
      {"clear-to-send held low, nobody at the keys", "cts=low", &writeEngine, false},
      {"a data verify's final letter, Esc", "fw=39,nofinal", &verifyEngine, true},
      {"a block's letter, Esc", "silentfrom=s", &sumVerifyEngine, true},
      {"a block's letter, nobody at the keys", "silentfrom=s", &sumVerifyEngine, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    OpsRig rig(c.options);
    rig.pc.env["KT7_SILENCE"] = "5";
    int result = 99;
    std::int64_t endedAt = 0;
    rig.atStart([&](Kt7& kt) {
      result = c.engine(kt, 0, 0xFF, 0);
      endedAt = rig.pc.clock.now();
    });
    if (c.esc) {
      rig.keys().after(2'000'000'000).key(kKeyEsc);
      rig.keys().call([&] { EXPECT_EQ(rig.text(5, 10, 27), "Comunication error occured!"); });
      rig.keys().type("x");
    }
    RunResult r = rig.run();
    EXPECT_EQ(r.exitCode, 3);
    std::int64_t breakAt = 0;
    for (const auto& e : rig.programmer().log().events)
      if (e.kind == sim::SimEventKind::kBreak) breakAt = e.at;
    if (c.esc) {
      EXPECT_EQ(result, -1);
      EXPECT_GT(endedAt, 2'000'000'000);
      EXPECT_GE(breakAt, 2'000'000'000);
      EXPECT_TRUE(rig.keys().exhausted());
    } else {
      // The recovery's own key wait could not be answered: the run ended there, after the
      // silence.
      EXPECT_EQ(result, 99);
      EXPECT_GE(breakAt, 5'000'000'000);
      EXPECT_LT(breakAt, 6'000'000'000);
    }
  }
}

}  // namespace
}  // namespace kt7::test
