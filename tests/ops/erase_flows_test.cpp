// The blank check, erase and protection flows from the main loop's items and keys, on the
// simulated chip: the range they ask for, what they send, what they leave on the chip.
#include <gtest/gtest.h>

#include <csignal>

#include "ops/erase_rig.h"
#include "platform/console/key_codes.h"
#include "platform/signals.h"
#include "sim/firmware_erase.h"
#include "testing/scripted_input.h"
#include "testing/termination_reset.h"

namespace kt7::test {
namespace {

std::vector<std::uint8_t> patternBytes(std::int64_t from, std::int64_t count) {
  std::vector<std::uint8_t> v;
  for (std::int64_t a = from; a < from + count; ++a) v.push_back(opsPattern(a));
  return v;
}

void fillChip(OpsRig& rig, std::uint8_t value) {
  sim::Chip& chip = rig.programmer().chip();
  for (std::uint32_t a = 0; a < chip.size(); ++a) chip.write(a, value);
}

std::uint32_t holding(OpsRig& rig, std::uint32_t first, std::uint32_t last, std::uint8_t value) {
  std::uint32_t n = 0;
  for (std::uint32_t a = first; a <= last; ++a) n += rig.programmer().chip().read(a) == value;
  return n;
}

// "6. BLANK_CHECK -> WRITE -> VERIFY": on a chip that is not blank it stops after the blank
// check's message, with no write and no beep of success; on a blank chip the buffer ends up on
// the chip and the flow becomes what REPEAT runs.
TEST(BlankWriteVerifyFlow, WritesOnlyABlankChip) {
  struct Case {
    const char* name;
    bool blank;
  };
  for (const Case& c : {Case{"not blank", false}, Case{"blank", true}}) {
    SCOPED_TRACE(c.name);
    OpsRig rig("prog=0");
    std::string row13;
    rig.atStart([&](Kt7& kt) {
         fillBuffer(kt, 0, 0x8000, opsPattern);
         if (!c.blank) rig.programmer().chip().write(0x4321, 0x00);
       })
        .operation('6');
    if (!c.blank) rig.keys().call([&] { row13 = rig.panelText(13); }).type("x");
    rig.then([&](OpsRig& r) {
      EXPECT_EQ(r.kt().state.LastOperation, c.blank ? 5 : 1);
      EXPECT_EQ(r.kt().state.MenuItem, 5);
    });
    rig.run();
    EXPECT_EQ(rig.commandsStartingWith("B"), std::vector<std::string>{"B000000007FFF"});
    EXPECT_EQ(rig.commandsStartingWith("W").size(), c.blank ? 1u : 0u);
    EXPECT_EQ(rig.commandsStartingWith("s").empty(), !c.blank);
    if (c.blank) {
      EXPECT_EQ(rig.chip(0, 0x8000), patternBytes(0, 0x8000));
      EXPECT_EQ(rig.tones(), 1);
    } else {
      EXPECT_EQ(row13, "NG : 004321 00");
      EXPECT_EQ(rig.tones(), 3);
      EXPECT_EQ(holding(rig, 0, 0x7FFF, 0xFF), 0x7FFFu);
    }
    EXPECT_TRUE(rig.keys().exhausted());
  }
}

// "2. BLANK_CHECK" asks for the ROM range only; a 16-bit device's end is made odd. REPEAT runs it
// again on the stored range without a question.
TEST(BlankCheckFlow, AsksForTheRomRangeAndRepeats) {
  OpsRig rig("chip=Am27C4096");
  std::string row6;
  rig.atStart([](Kt7& kt) { selectPart(kt, "Am27C4096"); }).operation('2', {"000100", "000FFE"}, 0);
  rig.keys().call([&] {
    EXPECT_EQ(rig.panelText(5), "ROM end address     = 000FFF");
    row6 = rig.panelText(6);
  });
  rig.keys().type("Y");
  rig.keys().type("9").key(kKeyEnter);
  rig.then([](OpsRig& r) {
    EXPECT_EQ(r.kt().state.LastOperation, 1);
    EXPECT_EQ(r.kt().state.RangeStart, 0x100);
    EXPECT_EQ(r.kt().state.RangeEnd, 0xFFF);
  });
  rig.run();
  // No buffer start is asked for.
  EXPECT_EQ(row6, "");
  EXPECT_EQ(rig.commandsStartingWith("B"),
            (std::vector<std::string>{"B000100000FFF", "B000100000FFF"}));
  EXPECT_EQ(rig.tones(), 2);
  EXPECT_TRUE(rig.keys().exhausted());
}

// F8 by device and firmware: the whole device after a warning where the device cannot erase
// sectors (or the firmware cannot), a ROM range otherwise, taken as typed.
TEST(EraseFlow, WholeDeviceOrRangeByDevice) {
  struct Case {
    const char* name;
    const char* options;
    const char* part;
    std::vector<std::string> fields;  // empty: the whole-device warning is answered
    char answer;
    std::vector<std::string> commands;
    std::uint32_t erasedFrom, erasedTo;  // erasedTo < erasedFrom: nothing erased
  };
  const sim::Sectors s400{0x80000, 43};
  const std::uint32_t rangeFirst = s400.first(s400.of(0x10000));
  const std::uint32_t rangeLast = s400.last(s400.of(0x1FFFE));
  const Case cases[] = {
      {"0xB8: the whole device after the warning",
       "",
       "AT49F020",
       {},
       'Y',
       {"E00000003FFFF"},
       0,
       0x3FFFF},
      {"0xB8: N at the warning", "", "AT49F020", {}, 'N', {}, 1, 0},
      {"0xE9 before firmware 36: the whole chip",
       "fw=35",
       "MBM29F400T",
       {},
       'Y',
       {"E00000007FFFFc"},
       0,
       0x7FFFF},
      // The end is not made odd for a 16-bit device; every sector the range touches is erased.
      {"0xE9 with firmware 36: a ROM range",
       "fw=36",
       "MBM29F400T",
       {"010000", "01FFFE"},
       'Y',
       {"E01000001FFFEs"},
       rangeFirst,
       rangeLast},
      {"0xE9 with firmware 36: the whole device is a whole-chip erase",
       "fw=36",
       "MBM29F400T",
       {"", ""},
       'Y',
       {"E00000007FFFFc"},
       0,
       0x7FFFF},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    OpsRig rig(std::string("chip=") + c.part + "," + c.options);
    std::string row4, row6;
    rig.atStart([&](Kt7& kt) {
      selectPart(kt, c.part);
      fillChip(rig, 0x00);
    });
    rig.keys().key(kKeyF8);
    rig.keys().call([&] {
      EXPECT_EQ(rig.panelText(2).find("ERASE"), 1u);
      row4 = rig.panelText(4);
    });
    for (const std::string& f : c.fields) rig.keys().type(f).key(kKeyEnter);
    rig.keys().type(std::string(1, c.answer));
    rig.run();
    EXPECT_EQ(row4, c.fields.empty() ? "All data in flash memory will be erased!"
                                     : "ROM start address   = 000000");
    EXPECT_EQ(chipOperations(rig), c.commands);
    const std::uint32_t size = rig.programmer().chip().size();
    const std::uint32_t erased = c.erasedTo >= c.erasedFrom ? c.erasedTo - c.erasedFrom + 1 : 0;
    EXPECT_EQ(holding(rig, 0, size - 1, 0xFF), erased);
    EXPECT_EQ(rig.tones(), erased != 0 ? 1 : 0);
    if (erased != 0) {
      EXPECT_EQ(holding(rig, c.erasedFrom, c.erasedTo, 0xFF), erased);
      EXPECT_EQ(rig.kt().state.RangeStart, c.fields.empty() || c.fields[0].empty() ? 0 : 0x10000);
    }
    EXPECT_TRUE(rig.keys().exhausted());
  }
}

TEST(EraseFlow, F8DoesNothingForADeviceThatCannotErase) {
  OpsRig rig;
  rig.atStart([](Kt7&) {});
  rig.keys().key(kKeyF8);
  rig.then([](OpsRig& r) { EXPECT_EQ(r.text(2, 3, 18), "1. ROM_TYPE_SELECT"); });
  rig.run();
  EXPECT_TRUE(chipOperations(rig).empty());
  EXPECT_TRUE(rig.keys().exhausted());
}

// A signal while the programmer erases ends the run within a second: the link is reset first,
// so that the shutdown speaks to a programmer back at its commands and at 9,600 bits per second.
TEST(EraseFlow, ASignalEndsTheEraseAndTheRun) {
  platform::TerminationSignals guard;
  OpsRig rig("erasetime=100000,chip=AT49F020");
  std::int64_t at = 0;
  rig.pc.clock.onIdle([&] {
    if (at == 0 && rig.hasProgrammer() && !chipOperations(rig).empty()) {
      at = rig.pc.clock.now() + 1'000'000'000;
    } else if (at > 0 && rig.pc.clock.now() >= at) {
      at = -1;
      std::raise(SIGTERM);
    }
  });
  rig.atStart([](Kt7& kt) { selectPart(kt, "AT49F020"); });
  rig.keys().key(kKeyF8).type("Y");
  RunResult r = rig.run();
  platform::forgetTerminationForTests();
  EXPECT_EQ(at, -1);
  EXPECT_EQ(r.exitCode, 128 + SIGTERM);
  std::int64_t erasedAt = 0, breakAt = 0;
  for (const auto& e : rig.programmer().log().events) {
    if (e.kind == sim::SimEventKind::kCommand && e.line.starts_with("E") && erasedAt == 0)
      erasedAt = e.at;
    if (e.kind == sim::SimEventKind::kBreak && erasedAt > 0 && breakAt == 0) breakAt = e.at;
  }
  EXPECT_GT(breakAt - erasedAt, 1'000'000'000);
  EXPECT_LT(breakAt - erasedAt, 2'000'000'000);
  std::vector<std::string> c = rig.commands();
  ASSERT_GE(c.size(), 2u);
  EXPECT_EQ(c.back(), "X1Ff");
  EXPECT_EQ(rig.programmer().firmware().divisor(), 12);
  EXPECT_TRUE(rig.spillFiles().empty());
}

// F9: the choice, then a ROM range to protect or the whole device to unprotect after a warning;
// Esc in the choice goes on with the mode chosen last.
TEST(ProtectFlow, TheChoiceDecidesTheRange) {
  OpsRig rig("chip=MBM29F400T");
  std::string warning;
  rig.atStart([](Kt7& kt) { selectPart(kt, "MBM29F400T"); });
  rig.keys().key(kKeyF9).key(kKeyEnter).type("000000").key(kKeyEnter).type("00FFFF");
  rig.keys().key(kKeyEnter).type("Y");
  rig.then([&](OpsRig& r) {
    EXPECT_TRUE(r.programmer().chip().isProtected(0xFFFF));
    EXPECT_FALSE(r.programmer().chip().isProtected(0x7FFFF));
  });
  rig.keys().key(kKeyF9).key(kKeyUp).key(kKeyEnter);
  rig.keys().call([&] { warning = rig.panelText(4); }).type("Y");
  rig.then([](OpsRig& r) {
    EXPECT_EQ(r.kt().device.SectorProtectMode, 2);
    EXPECT_FALSE(r.programmer().chip().isProtected(0));
  });
  // Esc keeps unprotecting: the warning again, refused this time.
  rig.keys().key(kKeyF9).key(kKeyEsc).type("N");
  rig.run();
  EXPECT_EQ(warning, "All data in flash memory will be unprotected!");
  EXPECT_EQ(chipOperations(rig), (std::vector<std::string>{"%00000000FFFF", "&00000007FFFF"}));
  EXPECT_EQ(rig.kt().device.SectorProtectMode, 2);
  EXPECT_EQ(rig.kt().state.RangeEnd, 0x7FFFF);
  EXPECT_EQ(rig.tones(), 2);
  EXPECT_TRUE(rig.keys().exhausted());
}

// A byte-wide device on a 32-bit bus as ROM No. 2, set through the menu: device bytes 0, 1, 2
// are buffer bytes B + 2, B + 6, B + 10.
TEST(BusLanes, ROMNumberTwoOfALongWordBus) {
  OpsRig rig("prog=0");
  rig.atStart([](Kt7& kt) { fillBuffer(kt, 0, 0x1000, opsPattern); });
  rig.keys().type("A").key(kKeyEnter).key(kKeyDown).key(kKeyDown).key(kKeyEnter);
  rig.keys().type("B").key(kKeyEnter).key(kKeyEnter);
  rig.then([](OpsRig& r) {
    EXPECT_EQ(r.kt().device.BusSize, 4);
    EXPECT_EQ(r.kt().device.RomNumber, 2);
  });
  rig.operation('3', {"", "0000FF", "000100"});
  rig.run();
  EXPECT_EQ(rig.chip(0, 3),
            (std::vector<std::uint8_t>{opsPattern(0x102), opsPattern(0x106), opsPattern(0x10A)}));
  EXPECT_EQ(rig.chip(0xFF, 2), (std::vector<std::uint8_t>{opsPattern(0x100 + 4 * 0xFF + 2), 0xFF}));
}

// A 32-bit bus image written as four byte-wide chips, ROM No. 0 to 3, and read back from them
// into a cleared buffer: the four images interleave into the image again.
TEST(BusLanes, FourChipsOfALongWordBusInterleave) {
  constexpr std::uint32_t kChipBytes = 0x100;
  OpsRig rig("prog=0");
  std::vector<std::vector<std::uint8_t>> images(4);
  std::vector<std::uint8_t> readBack;
  rig.atStart([](Kt7& kt) { fillBuffer(kt, 0, 4 * kChipBytes, opsPattern); });
  rig.keys().type("A").key(kKeyEnter).key(kKeyDown).key(kKeyDown).key(kKeyEnter);
  for (int k = 0; k < 4; ++k) {
    if (k > 0) rig.keys().type("B").key(kKeyEnter);
    rig.operation('3', {"", "0000FF", ""});
    rig.then([&, k](OpsRig& r) {
      images[k] = r.chip(0, kChipBytes);
      r.programmer().chip().erase(0, r.programmer().chip().size() - 1);
    });
  }
  rig.then(
      [](OpsRig& r) { fillBuffer(r.kt(), 0, 4 * kChipBytes, [](std::int64_t) { return 0; }); });
  for (int k = 0; k < 4; ++k) {
    // From ROM No. 3 the item goes round to 0.
    rig.keys().type("B").key(kKeyEnter);
    rig.then([&, k](OpsRig& r) {
      EXPECT_EQ(r.kt().device.RomNumber, k);
      for (std::uint32_t a = 0; a < kChipBytes; ++a) r.programmer().chip().write(a, images[k][a]);
    });
    rig.operation('5', {"", "0000FF", ""});
  }
  rig.then([&](OpsRig& r) { readBack = r.buffer(0, 4 * kChipBytes); });
  rig.run();
  for (int k = 0; k < 4; ++k) {
    SCOPED_TRACE(k);
    std::vector<std::uint8_t> lane;
    for (std::uint32_t a = 0; a < kChipBytes; ++a) lane.push_back(opsPattern(4 * a + k));
    EXPECT_EQ(images[k], lane);
  }
  EXPECT_EQ(readBack, patternBytes(0, 4 * kChipBytes));
  EXPECT_EQ(rig.commandsStartingWith("W").size(), 4u);
  EXPECT_EQ(rig.commandsStartingWith("R").size(), 4u);
  EXPECT_TRUE(rig.keys().exhausted());
}

}  // namespace
}  // namespace kt7::test
