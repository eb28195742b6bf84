#include "app/main_loop.h"
#include "core/kt7.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "core/commands.h"
#include "platform/unwind.h"
#include "screen/main_screen.h"
#include "screen/screen.h"
#include "screen/screen_rig.h"

namespace kt7 {
namespace {

// What the stand-in operations saw, for the running test.
struct Recorder {
  // In call order, batch words included. Refreshes of the status panel are kept apart in
  // romNumbers, so expected call lists need not mention them.
  std::vector<std::string> calls;
  std::vector<int> directRange;  // DirectRange as each call saw it
  std::vector<int> romNumbers;   // RomNumber at each refresh of the status panel
  // Indexed by the item number itself, hence eight slots. The tests use -1 for a failure; 0 is the
  // success that lets REPEAT pick the operation up.
  int results[8] = {};           // result of the flow of items 1 to 7
  bool typeAhead = false;        // every operation leaves a "q" in the keyboard buffer
};

// Compares character and attribute, so a blank still in the highlight colour 0x70 counts as not
// clear. Both bounds are inclusive.
bool panelIsClear(Kt7& kt) {
  for (int row = kPanelTop; row <= kPanelBottom; ++row)
    for (int col = kPanelLeft; col <= kPanelRight; ++col)
      if (kt.console.at(row, col) != platform::Cell{' ', 0x07}) return false;
  return true;
}

// Notes a call as "name(args)", with " cursor" when the cursor was shown and " panel" when the
// menu panel had been cleared for it; then a dialog scribbles on the panel.
void record(Recorder& rec, Kt7& kt, const std::string& call, bool dialog = true) {
  std::string entry = call;
  // Cursor and panel are looked at before the scribble below, which would otherwise make the panel
  // seem uncleared.
  if (kt.console.cursorVisible) entry += " cursor";
  if (panelIsClear(kt)) entry += " panel";
  rec.calls.push_back(entry);
  rec.directRange.push_back(kt.state.DirectRange);
  // JUNK lands on row 9, the line of menu item 7. It stays there until the loop redraws the menu,
  // which is how menuShown() can tell whether that happened.
  if (dialog) writeText(kt, 9, 20, "JUNK", 4, 0x07);
  // Goes straight into the console's keyboard buffer, not into the script. If the loop fails to
  // drop it, the q moves the highlight to item 13, and the test sees the wrong item.
  if (rec.typeAhead) kt.console.pushKey(keyCodeOf('q'));
}

// The stand-in flow of menu item `item` (1 to 7).
std::function<int(Kt7&)> flow(Recorder& rec, int item) {
  // Static, so the returned function can still use the names after flow() has returned. The empty
  // first entry lets the item number serve as the index.
  static const char* const kNames[] = {
      "",         "blankCheckFlow",       "writeFlow",       "verifyFlow",
      "readFlow", "blankWriteVerifyFlow", "writeVerifyFlow", "readVerifyFlow"};
  // The item is copied because the parameter is gone by the time of the call. The Recorder is held
  // by reference and must outlive the table; its results are read at call time, so a test may set
  // them after the table was built.
  return [&rec, item](Kt7& kt) {
    record(rec, kt, kNames[item]);
    return rec.results[item];
  };
}

std::string hex(std::int32_t v) {
  char text[16];
  // The step through 32 bits keeps a negative value at eight digits: -1 gives FFFFFFFF even where
  // long has 64 bits.
  std::snprintf(text, sizeof text, "%lX",
                static_cast<unsigned long>(static_cast<std::uint32_t>(v)));
  return text;
}

// Stand-ins that note every call in `rec`.
Commands fakeCommands(Recorder& rec) {
  // runBatchCommand is not filled in here. The batch tests install their own, and its absence is
  // itself a case under test.
  Commands o;
  o.selectRomType = [&rec](Kt7& kt) { record(rec, kt, "selectRomType"); };
  o.blankCheckFlow = flow(rec, 1);
  o.writeFlow = flow(rec, 2);
  o.verifyFlow = flow(rec, 3);
  o.readFlow = flow(rec, 4);
  o.blankWriteVerifyFlow = flow(rec, 5);
  o.writeVerifyFlow = flow(rec, 6);
  o.readVerifyFlow = flow(rec, 7);
  o.selectBusSize = [&rec](Kt7& kt) { record(rec, kt, "selectBusSize"); };
  o.selectVerifyVoltage = [&rec](Kt7& kt) { record(rec, kt, "selectVerifyVoltage"); };
  o.selectSpeed = [&rec](Kt7& kt) { record(rec, kt, "selectSpeed"); };
  o.loadDialog = [&rec](Kt7& kt, const char* name, std::int32_t offset) {
    record(rec, kt, std::string("loadDialog(") + name + "," + hex(offset) + ")");
    return 0;
  };
  o.saveDialog = [&rec](Kt7& kt, const char* name, std::int32_t start, std::int32_t end) {
    record(rec, kt, std::string("saveDialog(") + name + "," + hex(start) + "," + hex(end) + ")");
    return 0;
  };
  o.moveCommand = [&rec](Kt7& kt, std::int32_t a, std::int32_t b) {
    record(rec, kt, "moveCommand(" + hex(a) + "," + hex(b) + ")");
  };
  o.fillCommand = [&rec](Kt7& kt, std::int32_t a, std::int32_t b) {
    record(rec, kt, "fillCommand(" + hex(a) + "," + hex(b) + ")");
  };
  o.swapCommand = [&rec](Kt7& kt, std::int32_t a, std::int32_t b) {
    record(rec, kt, "swapCommand(" + hex(a) + "," + hex(b) + ")");
  };
  o.jumpToAddress = [&rec](Kt7& kt) { record(rec, kt, "jumpToAddress"); };
  o.matrixDialog = [&rec](Kt7& kt) { record(rec, kt, "matrixDialog"); };
  o.eraseFlow = [&rec](Kt7& kt) {
    record(rec, kt, "eraseFlow");
    return 0;
  };
  o.protectFlow = [&rec](Kt7& kt) {
    record(rec, kt, "protectFlow");
    return 0;
  };
  // No scribble here or in the view calls below: they are not dialogs, and JUNK written once the
  // menu is back would stay in it and fail menuShown().
  o.clearBuffer = [&rec](Kt7& kt) { record(rec, kt, "clearBuffer", false); };
  o.runEditor = [&rec](Kt7& kt) { record(rec, kt, "runEditor"); };
  o.layoutView = [&rec](Kt7& kt, int first, int lines) {
    record(rec, kt, "layoutView(" + std::to_string(first) + "," + std::to_string(lines) + ")",
           false);
  };
  o.redrawViewAroundCursor = [&rec](Kt7& kt) { record(rec, kt, "redrawViewAroundCursor", false); };
  o.redrawViewFromCurrent = [&rec](Kt7& kt) { record(rec, kt, "redrawViewFromCurrent", false); };
  o.normalizeCurrentAddress = [&rec](Kt7& kt) {
    record(rec, kt, "normalizeCurrentAddress", false);
  };
  o.drawEditHint = [&rec](Kt7& kt) { record(rec, kt, "drawEditHint", false); };
  // Noted apart from the calls, with the number as the panel would show it. The length of
  // romNumbers therefore also tells how often the panel was refreshed.
  o.refreshStatusPanel = [&rec](Kt7& kt) { rec.romNumbers.push_back(kt.device.RomNumber); };
  return o;
}

struct MainLoop : ::testing::Test {
  // Members are built in the order they are declared: rig must come before s and ops, which refer
  // into it, and rec before ops, whose functions hold a reference to it.
  test::ScreenRigOn<Kt7> rig;
  AppState& s = rig.kt.state;
  Recorder rec;
  // The instance's command table, filled with the stand-ins.
  Commands& ops = rig.kt.hooks.commands = fakeCommands(rec);

  MainLoop() {
    drawFrames(rig.kt, rig.kt.screen.FullScreenEditor == 0);
    drawMenuLines(rig.kt);
    drawStatusLabels(rig.kt);
    // With the cursor hidden from the start, a " cursor" in a recorded call means that the loop
    // switched it on for that command.
    showCursor(rig.kt, 0);
    start(0);
  }

  // The menu as start-up leaves it, with `item` highlighted.
  void start(int item) {
    // The bar is taken off the old item before MenuItem changes. A test that calls start() again
    // on the same screen would otherwise leave two bars, which highlighted() reports as -1.
    highlightMenuItem(rig.kt, s.MenuItem, false);
    s.MenuItem = static_cast<std::int16_t>(item);
    highlightMenuItem(rig.kt, item, true);
  }
  // True when the loop ended on QUIT; false when it waited for a key the script does not have.
  bool run() {
    // The exception leaves the fixture as it was at the wait, so a test can inspect an open
    // question or a box on the screen, or add keys and call run() again.
    try {
      runMainLoop(rig.kt);
      return true;
    } catch (const platform::InputExhausted&) {
      return false;
    }
  }
  // The one highlighted menu item (row 2 + item, columns 3 to 49 in 0x70), or -1.
  int highlighted() {
    int found = -1;
    for (int i = 0; i < kMenuItemCount; ++i) {
      // The bar is 47 cells, columns 3 to 49. The cells on either side, 2 and 50, must keep the
      // normal attribute, so a bar drawn too wide does not pass.
      if (rig.attrs(2 + i, 3, 47, 0x70) && rig.cell(2 + i, 2).attr == 0x07 &&
          rig.cell(2 + i, 50).attr == 0x07) {
        if (found >= 0) return -1;
        found = i;
      } else if (!rig.attrs(2 + i, 2, 49, 0x07)) {
        // A row that is neither a full bar nor plain over columns 2 to 50 makes the whole answer
        // -1, so a half-erased bar is noticed.
        return -1;
      }
    }
    return found;
  }
  // The menu panel shows the 14 menu lines and nothing else.
  bool menuShown() {
    // The expected text comes from a second, untouched screen rather than from a copy of the menu
    // in this test. Attributes are not compared, so the highlight may be on any item.
    test::ScreenRigOn<Kt7> fresh;
    drawMenuLines(fresh.kt);
    for (int row = kPanelTop; row <= kPanelBottom; ++row)
      if (rig.text(row, kPanelLeft, 49) != fresh.text(row, kPanelLeft, 49)) return false;
    return true;
  }
};

struct MenuKeyCase {
  const char* name;
  int from;
  std::vector<std::uint16_t> keys;
  int to;
};

// The 14 items count from 0, so a digit selects the item one below it: 1 gives 0 and 9 gives 8.
// The letters go on from there, with b at 10 and D at 12, and q selects QUIT at 13. E and 0 belong
// to no item and leave the highlight alone.
const MenuKeyCase kMenuKeyCases[] = {
    {"Up on the first item wraps", 0, {kKeyUp}, 13},
    {"Down on QUIT wraps", 13, {kKeyDown}, 0},
    {"Up", 5, {kKeyUp}, 4},
    {"Down twice", 5, {kKeyDown, kKeyDown}, 7},
    {"grey Up", 5, {0x48E0}, 4},
    {"grey Down", 13, {0x50E0}, 0},
    {"Q only moves the highlight", 2, {keyCodeOf('Q')}, 13},
    {"q", 2, {keyCodeOf('q')}, 13},
    {"digit", 0, {keyCodeOf('9')}, 8},
    {"digit 1", 6, {keyCodeOf('1')}, 0},
    {"letter", 0, {keyCodeOf('b')}, 10},
    {"upper-case letter", 0, {keyCodeOf('D')}, 12},
    {"unlisted keys", 3, {kKeyEsc, keyCodeOf('E'), keyCodeOf('0'), kKeyLeft, kKeyBackspace}, 3},
};

TEST_F(MainLoop, KeysMoveTheHighlight) {
  for (const MenuKeyCase& c : kMenuKeyCases) {
    SCOPED_TRACE(c.name);
    start(c.from);
    rec.calls.clear();
    for (std::uint16_t key : c.keys) rig.script.key(key);
    EXPECT_FALSE(run());
    EXPECT_EQ(s.MenuItem, c.to);
    EXPECT_EQ(highlighted(), c.to);
    // Choosing an item must not run it; that takes Enter.
    EXPECT_TRUE(rec.calls.empty());
    EXPECT_TRUE(menuShown());
  }
}

TEST_F(MainLoop, EnterOnQuitEndsWithoutAQuestion) {
  rig.script.type("q\r");
  // Had QUIT asked for confirmation, the loop would have waited for an answer that the script
  // lacks, and run() would return false.
  EXPECT_TRUE(run());
  EXPECT_TRUE(rig.script.exhausted());
  EXPECT_TRUE(rec.calls.empty());
  EXPECT_EQ(rig.console.dumpText().find("Are you sure"), std::string::npos);
  EXPECT_EQ(highlighted(), 13);
}

struct ItemCase {
  int item;
  const char* call;
};

// The expected text also says that the cursor stayed hidden, since " cursor" is missing. Items 8,
// 10 and 13 have no command of their own here and are tested separately.
const ItemCase kItemCases[] = {
    {0, "selectRomType panel"},   {1, "blankCheckFlow panel"},
    {2, "writeFlow panel"},       {3, "verifyFlow panel"},
    {4, "readFlow panel"},        {5, "blankWriteVerifyFlow panel"},
    {6, "writeVerifyFlow panel"}, {7, "readVerifyFlow panel"},
    {9, "selectBusSize panel"},   {11, "selectVerifyVoltage panel"},
    {12, "selectSpeed panel"},
};

// Enter runs the item in the cleared panel, then redraws the menu and drops the keys typed
// meanwhile.
TEST_F(MainLoop, EnterRunsTheItem) {
  rec.typeAhead = true;
  for (const ItemCase& c : kItemCases) {
    SCOPED_TRACE(c.item);
    start(c.item);
    rec.calls.clear();
    rec.directRange.clear();
    rig.script.key(kKeyEnter);
    EXPECT_FALSE(run());
    EXPECT_EQ(rec.calls, std::vector<std::string>{c.call});
    // Without Shift the operation sees DirectRange 0.
    EXPECT_EQ(rec.directRange, std::vector<int>{0});
    EXPECT_EQ(s.MenuItem, c.item);
    EXPECT_EQ(highlighted(), c.item);
    EXPECT_TRUE(menuShown());
    EXPECT_FALSE(rig.console.keyReady());
  }
  // Every operation succeeded; the last chip operation is what REPEAT runs.
  EXPECT_EQ(s.LastOperation, 7);
}

// Shift+Enter runs items 1 to 8 on the stored range; elsewhere the Enter is dropped.
TEST_F(MainLoop, ShiftEnterRunsOperationsOnTheStoredRange) {
  // A plain Enter on item 10 would step RomNumber and refresh the panel, so the empty romNumbers
  // checked below shows that the Enter with Shift was dropped there.
  rig.kt.device.BusSize = 4;
  for (int item = 0; item < kMenuItemCount; ++item) {
    SCOPED_TRACE(item);
    start(item);
    rec.calls.clear();
    rec.directRange.clear();
    rec.romNumbers.clear();
    // One item uses the right key so that both Shift keys are covered.
    std::uint8_t shift = item == 2 ? platform::kRightShift : platform::kLeftShift;
    // Shift is let go after the Enter, so the loop takes the range box away and sets DirectRange
    // back to 0 before it runs out of keys.
    rig.script.shift(shift).key(kKeyEnter).shift(0);
    EXPECT_FALSE(run());
    if (item >= 1 && item <= 8) {
      // REPEAT runs the last of the operations before it.
      const char* names[] = {"",
                             "blankCheckFlow",
                             "writeFlow",
                             "verifyFlow",
                             "readFlow",
                             "blankWriteVerifyFlow",
                             "writeVerifyFlow",
                             "readVerifyFlow",
                             "readVerifyFlow"};
      EXPECT_EQ(rec.calls, std::vector<std::string>{std::string(names[item]) + " panel"});
      EXPECT_EQ(rec.directRange, std::vector<int>{1});
    } else {
      EXPECT_TRUE(rec.calls.empty());
      EXPECT_TRUE(rec.romNumbers.empty());
    }
    EXPECT_EQ(s.MenuItem, item);
    EXPECT_EQ(s.DirectRange, 0);
    EXPECT_EQ(highlighted(), item);
    EXPECT_TRUE(menuShown());
  }
}

TEST_F(MainLoop, RangeBoxWhileShiftIsDown) {
  start(5);
  s.RangeStart = 0x1234;
  s.RangeEnd = 0x7FFF;
  s.RangeBufferStart = 0x40000;
  // Shift is never released in this script, so the loop stops with the box still on the screen.
  rig.script.shift(platform::kLeftShift).type("3");
  EXPECT_FALSE(run());
  EXPECT_EQ(s.DirectRange, 1);
  EXPECT_EQ(rig.text(2, 30, 21), "┌───────────────────┐");
  EXPECT_EQ(rig.text(3, 31, 19), "ROM_Start  = 001234");
  EXPECT_EQ(rig.text(4, 31, 19), "ROM_End    = 007FFF");
  EXPECT_EQ(rig.text(5, 31, 19), "BUFF_Start = 040000");
  EXPECT_EQ(rig.text(6, 31, 16), " [Enter]=Execute");
  EXPECT_EQ(rig.text(7, 30, 21), "└───────────────────┘");
  // The key typed meanwhile was read and dropped.
  EXPECT_EQ(s.MenuItem, 5);
  EXPECT_FALSE(rig.console.keyReady());
}

// Letting Shift go takes the box away and leaves the menu exactly as it was.
TEST_F(MainLoop, ReleasingShiftRestoresTheMenu) {
  // The box covers rows 2 to 7, where items 0 to 5 stand. Items 0 and 5 therefore lie under its
  // first and last rows, item 6 is just below it and item 13 well clear of it.
  for (int item : {0, 5, 6, 13}) {
    SCOPED_TRACE(item);
    start(item);
    std::vector<platform::Cell> before;
    // Whole cells are kept, attributes included, because the box can also damage the highlight
    // bar.
    for (int row = 1; row <= 16; ++row)
      for (int col = 1; col <= 51; ++col) before.push_back(rig.cell(row, col));
    rig.script.shift(platform::kRightShift).shift(0);
    EXPECT_FALSE(run());
    EXPECT_EQ(s.DirectRange, 0);
    std::vector<platform::Cell> after;
    for (int row = 1; row <= 16; ++row)
      for (int col = 1; col <= 51; ++col) after.push_back(rig.cell(row, col));
    EXPECT_TRUE(before == after);
    // This text runs over columns 27 to 35 and the box begins at column 30, so a bottom edge left
    // behind would cut into it.
    EXPECT_EQ(rig.text(7, 27, 9), "-> VERIFY");
    EXPECT_EQ(highlighted(), item);
  }
}

TEST_F(MainLoop, RepeatRightAfterStartRunsBlankCheck) {
  rig.script.type("9\r");
  EXPECT_FALSE(run());
  // Nothing has run yet, and REPEAT starts with item 1. The operation runs under its own number,
  // but the highlight must come back to REPEAT, item 8.
  EXPECT_EQ(rec.calls, std::vector<std::string>{"blankCheckFlow panel"});
  EXPECT_EQ(s.LastOperation, 1);
  EXPECT_EQ(s.MenuItem, 8);
  EXPECT_EQ(s.RepeatPending, 0);
  EXPECT_EQ(highlighted(), 8);
}

TEST_F(MainLoop, RepeatAfterAFailureRunsTheLastSuccess) {
  rec.results[2] = -1;  // WRITE fails
  // Keys 4, 3 and 9 select items 3, 2 and 8. VERIFY succeeds and WRITE then fails, so
  // LastOperation stays at 3 and REPEAT runs VERIFY again.
  rig.script.type("4\r3\r9\r");
  EXPECT_FALSE(run());
  EXPECT_EQ(rec.calls,
            (std::vector<std::string>{"verifyFlow panel", "writeFlow panel", "verifyFlow panel"}));
  EXPECT_EQ(s.LastOperation, 3);
  EXPECT_EQ(s.MenuItem, 8);
  EXPECT_EQ(highlighted(), 8);
}

struct RomNumberCase {
  const char* name;
  int busSize;
  int wordDevice;
  std::vector<int> steps;  // RomNumber after each Enter on "B. ROM_No. INCREMENT"
};

// The number counts through the devices side by side on the bus, BusSize divided by the bytes per
// device, and then wraps. Four bytes of 8-bit devices give 4 positions (1, 2, 3, 0), four bytes of
// 16-bit devices give 2 (1, 0), and a bus filled by one device stays at 0, though the panel is
// still refreshed.
const RomNumberCase kRomNumberCases[] = {
    {"long word of bytes", 4, 0, {1, 2, 3, 0, 1}},
    {"word of a 16-bit device", 2, 1, {0, 0}},
    {"word of bytes", 2, 0, {1, 0, 1}},
    {"long word of 16-bit devices", 4, 1, {1, 0}},
    {"byte bus", 1, 0, {0, 0}},
};

TEST_F(MainLoop, RomNumberSteps) {
  for (const RomNumberCase& c : kRomNumberCases) {
    SCOPED_TRACE(c.name);
    rig.kt.device.BusSize = static_cast<std::int16_t>(c.busSize);
    rig.kt.device.WordDevice = static_cast<std::int16_t>(c.wordDevice);
    rig.kt.device.RomNumber = 0;
    rec.romNumbers.clear();
    rig.script.type("b");
    for (std::size_t i = 0; i < c.steps.size(); ++i) rig.script.key(kKeyEnter);
    EXPECT_FALSE(run());
    EXPECT_EQ(rec.romNumbers, c.steps);
    EXPECT_TRUE(rec.calls.empty());
    EXPECT_EQ(highlighted(), 10);
  }
}

struct FunctionKeyCase {
  const char* name;
  std::uint16_t key;
  // The next three fields describe the device: typeCode and flag decide whether F8 is live,
  // protect whether F9 is.
  std::int16_t typeCode;
  char flag;
  std::int16_t protect;
  const char* answer;  // typed after the key (the F10 question)
  std::vector<std::string> calls;
  bool menuShownAfter;
};

const FunctionKeyCase kFunctionKeyCases[] = {
    {"F1 load",
     kKeyF1,
     0,
     0,
     0,
     "",
     {"loadDialog(FILE.HEX,1234) cursor panel", "redrawViewAroundCursor"},
     true},
    {"F2 save",
     kKeyF2,
     0,
     0,
     0,
     "",
     {"saveDialog(FILE.HEX,1234,5678) cursor panel", "redrawViewAroundCursor"},
     true},
    {"F3 move",
     kKeyF3,
     0,
     0,
     0,
     "",
     {"moveCommand(1234,5678) cursor panel", "redrawViewAroundCursor"},
     true},
    {"F4 fill",
     kKeyF4,
     0,
     0,
     0,
     "",
     {"fillCommand(1234,5678) cursor panel", "redrawViewAroundCursor"},
     true},
    {"F5 swap without the cursor",
     kKeyF5,
     0,
     0,
     0,
     "",
     {"swapCommand(1234,5678) panel", "redrawViewAroundCursor"},
     true},
    {"F6 address jump in place", kKeyF6, 0, 0, 0, "", {"jumpToAddress cursor"}, false},
    {"F7 matrix", kKeyF7, 0, 0, 0, "", {"matrixDialog cursor panel"}, true},
    {"F8 on an EPROM is dead", kKeyF8, 0x11, 0, 0, "", {}, true},
    {"F8 on a flash type A0", kKeyF8, 0xA0, 0, 0, "", {"eraseFlow panel"}, true},
    {"F8 on a flash type A5", kKeyF8, 0xA5, 0, 0, "", {"eraseFlow panel"}, true},
    {"F8 on a flash type B8", kKeyF8, 0xB8, 0, 0, "", {"eraseFlow panel"}, true},
    {"F8 on a flash type E7", kKeyF8, 0xE7, 0, 0, "", {"eraseFlow panel"}, true},
    {"F8 type 9F is dead", kKeyF8, 0x9F, 0, 0, "", {}, true},
    {"F8 with the @ flag", kKeyF8, 0x11, '@', 0, "", {"eraseFlow panel"}, true},
    {"F9 without sector protection is dead", kKeyF9, 0xB8, 0, 0, "", {}, true},
    {"F9 with sector protection", kKeyF9, 0xB8, 0, 1, "", {"protectFlow panel"}, true},
    {"F10 answered no", kKeyF10, 0, 0, 0, "n", {"redrawViewAroundCursor"}, true},
    {"F10 answered Esc", kKeyF10, 0, 0, 0, "\x1b", {"redrawViewAroundCursor"}, true},
    {"F10 answered yes", kKeyF10, 0, 0, 0, "y", {"clearBuffer", "redrawViewAroundCursor"}, true},
    {"Tab enters the editor in the panel",
     kKeyTab,
     0,
     0,
     0,
     "",
     {"drawEditHint", "runEditor"},
     false},
    {"PgUp", kKeyPgUp, 0, 0, 0, "", {"normalizeCurrentAddress", "redrawViewAroundCursor"}, true},
    {"PgDn", kKeyPgDn, 0, 0, 0, "", {"normalizeCurrentAddress", "redrawViewAroundCursor"}, true},
};

TEST_F(MainLoop, FunctionKeys) {
  for (const FunctionKeyCase& c : kFunctionKeyCases) {
    SCOPED_TRACE(c.name);
    rec = Recorder{};
    // The F6 and Tab cases leave JUNK in the panel, which would fail menuShown() in the case that
    // follows. The bar is set afterwards by start().
    drawMenuLines(rig.kt);
    rig.kt.device.DeviceTypeCode = c.typeCode;
    rig.kt.device.DeviceFlagChar = c.flag;
    rig.kt.device.SectorProtectMode = c.protect;
    s.FileNameArg = "FILE.HEX";
    s.BatchArg1 = 0x1234;
    s.BatchArg2 = 0x5678;
    start(4);
    rig.script.key(c.key).type(c.answer);
    EXPECT_FALSE(run());
    EXPECT_EQ(rec.calls, c.calls);
    EXPECT_EQ(menuShown(), c.menuShownAfter);
    // Holds for the commands that had the cursor shown as well: the loop must hide it again.
    EXPECT_FALSE(rig.console.cursorVisible);
    EXPECT_EQ(s.MenuItem, 4);
    EXPECT_EQ(highlighted(), 4);
  }
}

// Erase and protect drop the keys typed while they ran; the file dialogs do not.
TEST_F(MainLoop, KeysTypedDuringEraseAndProtectAreDropped) {
  rec.typeAhead = true;
  rig.kt.device.DeviceTypeCode = 0xB8;
  rig.kt.device.SectorProtectMode = 1;
  rig.script.key(kKeyF8).key(kKeyF9);
  EXPECT_FALSE(run());
  EXPECT_EQ(s.MenuItem, 0);
  // F6 leaves the q in the buffer. The loop reads it as the next key and moves to QUIT, but does
  // not end, because no Enter follows.
  rig.script.key(kKeyF6);
  EXPECT_FALSE(run());
  EXPECT_EQ(s.MenuItem, 13);
}

TEST_F(MainLoop, ClearBufferAsksFirst) {
  // The script stops at the question, so the prompt and its default Y are still on the screen when
  // run() returns.
  rig.script.key(kKeyF10);
  EXPECT_FALSE(run());
  EXPECT_EQ(rig.text(3, 2, 40), "  All data in buffer will be cleared!   ");
  EXPECT_EQ(rig.text(5, 4, 22), " Are you sure? (Y/N) Y");
  EXPECT_TRUE(rig.console.cursorVisible);
  EXPECT_TRUE(rec.calls.empty());
}

TEST_F(MainLoop, PagingMovesTheCurrentAddressByAView) {
  rig.kt.view.ViewLines = 5;
  rig.kt.view.BytesPerLine = 16;
  rig.kt.store.CurrentAddress = 0x100;
  rig.script.key(kKeyPgUp);
  EXPECT_FALSE(run());
  EXPECT_EQ(rig.kt.store.CurrentAddress, 0xB0);
  rig.script.key(kKeyPgDn).key(kKeyPgDn);
  EXPECT_FALSE(run());
  EXPECT_EQ(rig.kt.store.CurrentAddress, 0x150);
}

struct HomeCase {
  const char* name;
  std::int16_t flex, columns, lines, decimal;
  std::int16_t bytesPerLine;
};

// Both cases ask for 32 columns, which shows that the setting counts in FLEX and is passed over in
// NORMAL, where a line has 16 bytes.
const HomeCase kHomeCases[] = {
    {"FLEX with its columns", 1, 32, 20, 1, 32},
    {"NORMAL keeps 16 bytes", 0, 32, 8, 0, 16},
};

TEST_F(MainLoop, HomeEntersTheFullScreenEditor) {
  for (const HomeCase& c : kHomeCases) {
    SCOPED_TRACE(c.name);
    rec = Recorder{};
    // Both flags start at the opposite of what Home must leave, so the second case cannot pass on
    // what the first one set.
    rig.kt.screen.FullScreenEditor = 0;
    rig.kt.view.EditorInactive = 1;
    rig.kt.view.FlexSetting = c.flex;
    rig.kt.view.ColumnsSetting = c.columns;
    rig.kt.view.LinesSetting = c.lines;
    rig.kt.view.DecimalSetting = c.decimal;
    rig.script.key(kKeyHome);
    EXPECT_FALSE(run());
    // The whole screen was cleared before the view was laid out.
    EXPECT_EQ(rec.calls,
              (std::vector<std::string>{"layoutView(3," + std::to_string(c.lines) + ") panel",
                                        "redrawViewFromCurrent panel", "runEditor panel"}));
    EXPECT_EQ(rig.console.rowText(17), "");
    EXPECT_EQ(rig.kt.screen.FullScreenEditor, 1);
    EXPECT_EQ(rig.kt.view.FlexLayout, c.flex);
    EXPECT_EQ(rig.kt.view.BytesPerLine, c.bytesPerLine);
    EXPECT_EQ(rig.kt.view.EditorInactive, 0);
    EXPECT_EQ(rig.kt.view.DecimalRadix, c.decimal);
  }
}

TEST_F(MainLoop, TabLeavesTheEditorHintToTheView) {
  rig.script.key(kKeyTab);
  EXPECT_FALSE(run());
  EXPECT_EQ(rig.kt.view.EditorInactive, 0);
  // Unlike Home, Tab makes the editor active within the main screen and leaves the full-screen
  // flag at 0.
  EXPECT_EQ(rig.kt.screen.FullScreenEditor, 0);
}

// Until there is an editor to run, Home and Tab leave the main screen as it is.
TEST_F(MainLoop, HomeAndTabDoNothingWithoutAnEditor) {
  // ops refers to the table in the program instance, so the loop itself finds this command empty.
  ops.runEditor = nullptr;
  rig.kt.screen.FullScreenEditor = 0;
  rig.kt.view.EditorInactive = 1;
  rig.script.key(kKeyHome).key(kKeyTab);
  EXPECT_FALSE(run());
  EXPECT_TRUE(rec.calls.empty());
  EXPECT_EQ(rig.kt.screen.FullScreenEditor, 0);
  EXPECT_EQ(rig.kt.view.EditorInactive, 1);
  // Home would have cleared the screen, so text on the first menu row shows that it stopped before
  // that.
  EXPECT_NE(rig.console.rowText(2), "");
}

// A stand-in for the batch interpreter: "W" runs WRITE on the stored range, "V" VERIFY, "Q" QUIT.
std::function<int(Kt7&, std::string&)> fakeBatchCommand(Recorder& rec) {
  // Carries out nothing itself: it sets the state as if the operator had chosen the item and
  // pressed Enter on the stored range, and the loop then runs the item in the same pass. A word
  // other than W or V selects QUIT.
  return [&rec](Kt7& kt, std::string& word) {
    rec.calls.push_back("batch " + word);
    kt.state.CurrentKey = kKeyEnter;
    kt.state.DirectRange = 1;
    kt.state.MenuItem = word == "W" ? 2 : word == "V" ? 3 : 13;
    return 1;
  };
}

TEST_F(MainLoop, BatchWordsRunOnePerPass) {
  ops.runBatchCommand = fakeBatchCommand(rec);
  rig.kt.args = {"COM=2", "W", "V", "Q"};
  // Starts past the port argument at index 0, which must not reach the interpreter. The script is
  // empty, so run() can return true only if the batch reaches Q without waiting for a key.
  rig.kt.nextArg = 1;
  s.BatchMode = 1;
  EXPECT_TRUE(run());
  EXPECT_EQ(rec.calls, (std::vector<std::string>{"batch W", "writeFlow panel", "batch V",
                                                 "verifyFlow panel", "batch Q"}));
  EXPECT_EQ(rec.directRange, (std::vector<int>{1, 1}));
}

TEST_F(MainLoop, FailedOperationEndsBatchMode) {
  ops.runBatchCommand = fakeBatchCommand(rec);
  rec.results[2] = -1;
  rig.kt.args = {"W", "V", "Q"};
  s.BatchMode = 1;
  // Waits in the script until the batch has ended: the 4 and Enter then run VERIFY from the
  // keyboard, with DirectRange back at 0.
  rig.script.type("4\r");
  EXPECT_FALSE(run());
  // The keyboard takes over, and the next operation asks for its range again.
  EXPECT_EQ(rec.calls,
            (std::vector<std::string>{"batch W", "writeFlow panel", "verifyFlow panel"}));
  EXPECT_EQ(rec.directRange, (std::vector<int>{1, 0}));
  EXPECT_EQ(s.BatchMode, 0);
  // Index 1 is the word V, so the words after the failed W were not taken.
  EXPECT_EQ(rig.kt.nextArg, 1u);
}

// Without a batch interpreter the remaining words are left alone and the keyboard is read.
TEST_F(MainLoop, NoBatchInterpreterMeansInteractive) {
  rig.kt.args = {"T", "Q"};
  s.BatchMode = 1;
  // Moves the highlight to item 2, which shows that the loop went on to the keyboard instead of
  // stopping at the words.
  rig.script.type("3");
  EXPECT_FALSE(run());
  EXPECT_EQ(s.BatchMode, 0);
  EXPECT_EQ(s.MenuItem, 2);
  EXPECT_EQ(rig.kt.nextArg, 0u);
}

}  // namespace
}  // namespace kt7
