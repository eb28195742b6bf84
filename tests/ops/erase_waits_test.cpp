// The waits of the blank check, the erase and sector protection have no time limit while the
// programmer works; they end on a lost carrier, on Esc, and with nobody at the keys after the
// silence limit, each time through the link recovery.
#include <gtest/gtest.h>

#include "ops/blank_erase_protect_engines.h"
#include "ops/erase_rig.h"
#include "platform/console/key_codes.h"
#include "testing/scripted_input.h"

namespace kt7::test {
namespace {

constexpr std::int64_t kSecond = 1'000'000'000;

struct Engine {
  const char* name;
  const char* options;  // the operation takes far longer than the test waits
  const char* part;
  std::int16_t protectMode;
  int (*run)(Kt7&);
};

const Engine kEngines[] = {
    {"blank check", "blanktime=1000000", "HN27C256HG", 0,
     [](Kt7& kt) { return blankCheckEngine(kt, 0, 0x7FFF); }},
    {"erase", "erasetime=100000", "AM29F010", 0,
     [](Kt7& kt) { return eraseEngine(kt, 0, kt.device.DeviceEnd); }},
    {"protect", "protecttime=100000", "MBM29F400T", 1,
     [](Kt7& kt) { return protectEngine(kt, 0, 0xFF); }},
};

enum class End { Esc, CarrierLost, Silence };

TEST(EraseWaits, EndOnCarrierLossEscOrSilence) {
  for (const Engine& engine : kEngines) {
    for (End end : {End::Esc, End::CarrierLost, End::Silence}) {
      SCOPED_TRACE(engine.name);
      SCOPED_TRACE(end == End::Esc ? "Esc" : end == End::CarrierLost ? "carrier lost" : "silence");
      OpsRig rig(std::string(engine.options) + ",chip=" + engine.part);
      rig.pc.env["KT7_SILENCE"] = "3";
      OpsRig::EngineRun run;
      bool dropped = false;
      if (end == End::CarrierLost) {
        rig.pc.clock.onIdle([&] {
          std::int64_t now = rig.pc.clock.now();
          if (!dropped && run.began > 0 && now >= run.began + kSecond) {
            rig.programmer().wire().setCarrier(false, now);
            dropped = true;
          }
        });
      }
      rig.engine(
          run,
          [&](Kt7& kt) {
            selectPart(kt, engine.part);
            kt.device.SectorProtectMode = engine.protectMode;
          },
          engine.run);
      bool windowShown = false;
      if (end == End::Esc) rig.keys().after(2 * kSecond).key(kKeyEsc);
      if (end != End::Silence) {
        rig.keys().call(
            [&] { windowShown = rig.text(5, 10, 27) == "Comunication error occured!"; });
        rig.keys().type("x");
      }
      RunResult r = rig.run();
      EXPECT_EQ(r.exitCode, 3);
      std::int64_t breakAt = 0;
      for (const auto& e : rig.programmer().log().events)
        if (e.kind == sim::SimEventKind::kBreak && e.at > run.began && breakAt == 0) breakAt = e.at;
      EXPECT_GT(breakAt, 0);
      switch (end) {
        case End::Esc:
          EXPECT_EQ(run.result, -1);
          EXPECT_TRUE(windowShown);
          EXPECT_GE(breakAt - run.began, 2 * kSecond);
          EXPECT_LT(breakAt - run.began, 3 * kSecond);
          break;
        case End::CarrierLost:
          EXPECT_TRUE(dropped);
          EXPECT_EQ(run.result, -1);
          EXPECT_TRUE(windowShown);
          EXPECT_GE(breakAt - run.began, kSecond);
          EXPECT_LT(breakAt - run.began, 2 * kSecond);
          break;
        case End::Silence:
          // The recovery's key wait could not be answered: the run ended there.
          EXPECT_EQ(run.result, 99);
          EXPECT_GE(breakAt - run.began, 3 * kSecond);
          EXPECT_LT(breakAt - run.began, 4 * kSecond);
          break;
      }
      EXPECT_TRUE(rig.keys().exhausted());
    }
  }
}

}  // namespace
}  // namespace kt7::test
