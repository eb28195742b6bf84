// The erase on the simulated chip: the command each device gets and the bar the operator sees.
#include <gtest/gtest.h>

#include <cstdio>

#include "ops/blank_erase_protect_engines.h"
#include "ops/erase_rig.h"
#include "testing/scripted_input.h"

namespace kt7::test {
namespace {

std::uint32_t erasedBytes(OpsRig& rig) {
  std::uint32_t n = 0;
  for (std::uint8_t b : rig.programmer().chip().contents()) n += b == 0xFF;
  return n;
}

void fillChip(OpsRig& rig, std::uint8_t value) {
  sim::Chip& chip = rig.programmer().chip();
  for (std::uint32_t a = 0; a < chip.size(); ++a) chip.write(a, value);
}

// The sector erase of eight sectors: each event is worth five cells, so the first fills
// columns 3 and 4 and the eighth reaches column 39. The last event and the final letter arrive
// together: with the halves, the second half covers the eighth event's cells at once.
std::vector<std::string> sectorSteps(bool halves) {
  std::vector<std::string> states = {emptyBar()};
  if (halves) states.push_back(barOf(3, 22));
  for (int k = 1; k <= (halves ? 7 : 8); ++k) {
    int last = 5 * k - 1;
    if (!halves || last > 22) states.push_back(barOf(3, last));
  }
  if (halves) states.push_back(barOf(3, 42));
  return states;
}

TEST(EraseEngine, TheCommandAndTheBarFollowTheDevice) {
  struct Case {
    const char* name;
    const char* chip;
    const char* code;  // nullptr: the catalogue's part of that name
    std::int32_t end;  // -1: the device's end
    const char* command;
    std::vector<std::string> states;
    std::uint16_t sectorCountAfter;
  };
  const Case cases[] = {
      // Twenty events of a whole-chip erase all fall within the first half.
      {"0xE9, the whole device",
       "MBM29F400T",
       nullptr,
       -1,
       "E00000007FFFFc",
       {emptyBar(), barOf(3, 22), barOf(3, 42)},
       43},
      {"eight sectors", "MBM29F200T", "E8JJ000801000w19J000", 0x3FFFE, "E00000003FFFEs",
       sectorSteps(false), 8},
      {"eight sectors, flag @", "MBM29F200T", "E8JJ000801000w19J00@", 0x3FFFE, "E00000003FFFEs",
       sectorSteps(true), 8},
      // A sector count of 0 counts as one sector: its event is worth the whole bar but column 40
      // on stays empty.
      {"no sector count",
       "MBM29F200T",
       "E8JJ000001000w19J000",
       0x3FFFE,
       "E00000003FFFEs",
       {emptyBar(), barOf(3, 39)},
       1},
      {"0xB7: no suffix, both halves",
       "AM29F010",
       nullptr,
       -1,
       "E00000001FFFF",
       {emptyBar(), barOf(3, 22), barOf(3, 42)},
       0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    OpsRig rig(std::string("erasetime=100,chip=") + c.chip);
    BarHistory bar(rig);
    OpsRig::EngineRun run;
    rig.engine(
        run,
        [&](Kt7& kt) {
          if (c.code)
            selectCode(kt, c.chip, c.code);
          else
            selectPart(kt, c.chip);
          fillChip(rig, 0x00);
        },
        [&](Kt7& kt) {
          std::int32_t end = c.end < 0 ? kt.device.DeviceEnd : c.end;
          return bar.watch([&] { return eraseEngine(kt, 0, end); });
        });
    rig.run();
    EXPECT_EQ(run.result, 0);
    EXPECT_EQ(chipOperations(rig), std::vector<std::string>{c.command});
    EXPECT_EQ(bar.states(), c.states);
    EXPECT_EQ(rig.kt().device.SectorCount, c.sectorCountAfter);
    EXPECT_EQ(rig.panelText(6), "ERASING");
    // Every sector the range touches is erased: here the whole chip.
    EXPECT_EQ(erasedBytes(rig), rig.programmer().chip().size());
    // The engine reports; the beep of success is the flow's.
    EXPECT_EQ(run.tones, 0);
  }
}

// The devices that erase by sectors are the type codes 0xBA to 0xBF and 0xE7 to 0xEF: a range
// of theirs is sent with "s"; the type codes just outside erase the range as sent.
TEST(EraseEngine, SectorsForTheTypeCodesWithinTheLimits) {
  struct Case {
    int typeCode;
    const char* command;
  };
  const Case cases[] = {
      {0xB9, "E0000000000FF"},  {0xBA, "E0000000000FFs"}, {0xBF, "E0000000000FFs"},
      {0xC0, "E0000000000FF"},  {0xE6, "E0000000000FF"},  {0xE7, "E0000000000FFs"},
      {0xE8, "E0000000000FFs"}, {0xEF, "E0000000000FFs"}, {0xF0, "E0000000000FF"},
  };
  for (const Case& c : cases) {
    char code[] = "E8JJ000801000w19J000";
    std::snprintf(code, 3, "%02X", c.typeCode);
    code[2] = 'J';
    SCOPED_TRACE(code);
    OpsRig rig("erasetime=1,chip=MBM29F200T");
    OpsRig::EngineRun run;
    rig.engine(
        run, [&](Kt7& kt) { selectCode(kt, "MBM29F200T", code); },
        [](Kt7& kt) { return eraseEngine(kt, 0, 0xFF); });
    rig.run();
    EXPECT_EQ(chipOperations(rig), std::vector<std::string>{c.command});
  }
}

TEST(EraseEngine, Failures) {
  struct Case {
    const char* name;
    const char* options;
    bool protectSector;
    std::string row13;
    bool recovery;  // the link error window, and no message of the engine's own
    bool erased;
  };
  const Case cases[] = {
      {"a chip that does not erase", "noerase", false, "NG : 000000 FF 00", false, false},
      {"a protected sector", "", true, "NG : 000000 Sector protected", false, false},
      {"a stray byte in place of an event", "straye=3", false, "", true, false},
      {"the final line cut after its letter", "cutend=erase", false, "", true, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    OpsRig rig(std::string("chip=MBM29F400T,") + c.options);
    OpsRig::EngineRun run;
    bool windowShown = false;
    rig.engine(
        run,
        [&](Kt7& kt) {
          selectPart(kt, "MBM29F400T");
          fillChip(rig, 0x00);
          if (c.protectSector) rig.programmer().chip().setProtected(0, 0xFF, true);
        },
        [](Kt7& kt) { return eraseEngine(kt, 0, kt.device.DeviceEnd); });
    if (c.recovery)
      rig.keys().call([&] { windowShown = rig.text(5, 10, 27) == "Comunication error occured!"; });
    rig.keys().type("x");
    rig.run();
    EXPECT_EQ(run.result, -1);
    EXPECT_EQ(run.row13, c.row13);
    EXPECT_EQ(run.row14, c.recovery ? "" : "Press any key.");
    EXPECT_EQ(windowShown, c.recovery);
    EXPECT_EQ(run.tones, c.recovery ? 0 : 3);
    EXPECT_EQ(erasedBytes(rig) == rig.programmer().chip().size(), c.erased);
    EXPECT_TRUE(rig.keys().exhausted());
  }
}

// The greeting before the erase must be answered with exactly ACK: otherwise the link is
// recovered before anything is shown and no erase is sent.
TEST(EraseEngine, AGreetingWithoutAckSendsNoErase) {
  for (const char* answer : {"nak", "none"}) {
    SCOPED_TRACE(answer);
    // The greetings before the engine's own, counted in a run without the fault.
    int before = 0;
    {
      OpsRig probe("chip=AM29F010");
      OpsRig::EngineRun run;
      probe.engine(
          run, [](Kt7& kt) { selectPart(kt, "AM29F010"); },
          [&](Kt7&) {
            for (const std::string& c : probe.commands()) before += c == "\x05";
            return 0;
          });
      probe.run();
    }
    OpsRig rig("chip=AM29F010,enq=" + std::to_string(before + 1) + ":" + answer);
    OpsRig::EngineRun run;
    std::string row6;
    rig.engine(
        run, [](Kt7& kt) { selectPart(kt, "AM29F010"); },
        [&](Kt7& kt) {
          int r = eraseEngine(kt, 0, kt.device.DeviceEnd);
          row6 = rig.panelText(6);
          return r;
        });
    rig.keys().type("x");
    rig.run();
    EXPECT_EQ(run.result, -1);
    EXPECT_TRUE(chipOperations(rig).empty());
    EXPECT_EQ(row6, "");
    EXPECT_GE(rig.programmer().log().count(sim::SimEventKind::kBreak), 1);
    EXPECT_TRUE(rig.keys().exhausted());
  }
}

}  // namespace
}  // namespace kt7::test
