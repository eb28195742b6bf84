// Start-up and shutdown of the whole program against the simulated programmer.
#include <gtest/gtest.h>
#include <unistd.h>

#include <fstream>

#include "app/chip_lookup.h"
#include "harness/rig.h"
#include "screen/screen.h"

namespace kt7::test {
namespace {

const std::string kEnq(1, '\x05');

// Start-up ends with a clear message and exit code 1 when the programmer cannot be reached.
struct StartFailure {
  const char* name;
  std::vector<std::string> args;
  const char* sim;
  const char* message;
  int greetings;  // ENQ lines the programmer received
};

const StartFailure kStartFailures[] = {
    {"port number too high", {"COM=5"}, "", "Bad port number.\n", 0},
    {"port number zero", {"COM=0"}, "", "Bad port number.\n", 0},
    {"port number missing", {"COM="}, "", "Bad port number.\n", 0},
    {"no carrier", {}, "nocarrier", "KT-7 not ready or not connected!\n", 0},
    {"programmer silent", {}, "silent", "Communication error occured!\n", 3},
    {"greeting not acknowledged", {"COM=2"}, "noack", "Communication error occured!\n", 3},
};

TEST(StartUp, FailsCleanly) {
  for (const auto& c : kStartFailures) {
    SCOPED_TRACE(c.name);
    Rig rig(c.sim);
    RunResult result = rig.run(c.args);
    EXPECT_EQ(result.exitCode, 1);
    EXPECT_FALSE(result.screenBuilt);
    EXPECT_EQ(rig.errorOutput(), c.message);
    EXPECT_TRUE(rig.spillFiles().empty());
    auto commands = rig.commands();
    EXPECT_EQ(std::count(commands.begin(), commands.end(), kEnq), c.greetings);
    if (c.greetings > 0) {
      EXPECT_EQ(commands.size(), 3u);  // nothing after the third greeting
    }
  }
}

// The firmware version chooses the block-mode command and how the link reaches its speed.
struct FirmwareCase {
  const char* sim;
  std::vector<std::string> expectedStart;  // the first command lines after the greeting
  int version;
  int blockMode;
  bool negotiates;  // "X07t" (negotiation) rather than "X07f"
};

const FirmwareCase kFirmware[] = {
    {"fw=0", {"@v", "X07f"}, 0, 0, false},
    {"fw=19", {"@v", "X07f"}, 0, 0, false},
    {"fw=20", {"@v", "@b", "X07f"}, 20, 1, false},
    {"fw=25", {"@v", "@b\xFF", "X07f"}, 25, 1, false},
    {"fw=25,noblock", {"@v", "@b\xFF", "@n", "X07f"}, 25, 0, false},
    {"fw=30", {"@v", "@b\xFF", "X07t"}, 30, 1, true},
    {"fw=40", {"@v", "@b\xFF", "X07t"}, 40, 1, true},
};

TEST(StartUp, FirmwareVersionChoosesBlockModeAndSpeed) {
  for (const auto& c : kFirmware) {
    SCOPED_TRACE(c.sim);
    Rig rig(c.sim);
    EXPECT_EQ(rig.run().exitCode, 3);  // the banner waits for a key nobody presses
    auto commands = rig.commands();
    ASSERT_GE(commands.size(), 1 + c.expectedStart.size());
    EXPECT_EQ(commands[0], kEnq);
    EXPECT_EQ(std::vector<std::string>(commands.begin() + 1,
                                       commands.begin() + 1 + c.expectedStart.size()),
              c.expectedStart);
    EXPECT_EQ(rig.kt().link.FirmwareVersion, c.version);
    EXPECT_EQ(rig.kt().link.BlockModeOn, c.blockMode);
    if (!c.negotiates) {
      EXPECT_EQ(rig.kt().link.LinkSpeed, 38400);
      EXPECT_EQ(rig.kt().link.SpeedIndex, 2);
    }
  }
}

TEST(StartUp, AnswerOnTheThirdGreetingIsEnough) {
  Rig rig("ackfrom=3");
  EXPECT_EQ(rig.run().exitCode, 3);
  auto commands = rig.commands();
  ASSERT_GE(commands.size(), 4u);
  EXPECT_EQ(std::vector<std::string>(commands.begin(), commands.begin() + 4),
            (std::vector<std::string>{kEnq, kEnq, kEnq, "@v"}));
  EXPECT_EQ(rig.kt().link.FirmwareVersion, 40);
}

// The default device's set-up meets a silent programmer: the link is recovered (its window
// waits for a key), and the menu is whole again under the banner.
TEST(StartUp, MenuIsWholeAfterALinkFailureDuringTheDefaultSetUp) {
  Rig rig("silentfrom=T");
  std::string window, menu;
  rig.keys().call([&] { window = rig.text(5, 10, 27); }).key(kKeyEnter).call([&] {
    menu = rig.row(5);
  });
  EXPECT_EQ(rig.run().exitCode, 3);
  EXPECT_EQ(window, "Comunication error occured!");
  EXPECT_EQ(menu,
            "\u2502 4. VERIFY                                       \u2502\u2502 Vcc_Volt      6.0 "
            "  V     \u2502");
  EXPECT_EQ(rig.kt().link.LinkSpeed, 9600);
}

// Batch commands need their interpreter; without it a "T" word leaves the run interactive, with
// the default device and the banner, rather than with no device at all.
// A first word beginning with "T" starts batch mode: its device is selected in place of the
// default one, and no banner waits for a key.
TEST(StartUp, ABatchRunSelectsItsOwnDeviceWithoutTheBanner) {
  Rig rig;
  std::string banner;
  rig.keys().call([&] { banner = rig.text(16, 5, 45); });
  EXPECT_EQ(rig.run({"COM=1", "T=D2716", "W"}).exitCode, 3);
  EXPECT_STREQ(rig.kt().device.DeviceName, "D2716");
  EXPECT_EQ(banner.find("KT-7 Control Program"), std::string::npos);
  // Interactive after the last word, or any word that is no batch word at start.
  Rig interactive;
  EXPECT_EQ(interactive.run({"COM=1", "W=0,1"}).exitCode, 3);
  EXPECT_EQ(interactive.kt().state.BatchMode, 0);
  EXPECT_STREQ(interactive.kt().device.DeviceName, "HN27C256HG");
}

// Words that do not begin with "T" start no batch, and the operator learns that none of them ran;
// a run without words, or one whose words start a batch, says nothing of the kind.
TEST(StartUp, WordsBeforeAnyTAreSaidNotToRun) {
  struct Case {
    const char* name;
    std::vector<std::string> args;
    const char* said;  // the line on the error output, or ""
  };
  const Case cases[] = {
      {"a load before the device",
       {"L=a.hex", "T=AM29F002BT", "P", "Q"},
       "kt7: batch mode starts only with a word beginning with T, and \"L=a.hex\" does not: the "
       "4 words given were not run\n"},
      {"one word after the port",
       {"COM=2", "q"},
       "kt7: batch mode starts only with a word beginning with T, and \"q\" does not: the word "
       "given was not run\n"},
      {"only the port", {"COM=2"}, ""},
      {"a batch", {"t=D27C256", "R"}, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Rig rig;
    EXPECT_EQ(rig.run(c.args).exitCode, 3);
    const std::string err = rig.errorOutput();
    EXPECT_EQ(err.find("batch mode starts") == std::string::npos ? "" : err, c.said);
  }
  // Nothing of the words ran: no read, no write.
  Rig rig;
  rig.run({"L=a.hex", "T=AM29F002BT", "P", "Q"});
  for (const std::string& command : rig.commands()) EXPECT_NE(command[0], 'W') << command;
  EXPECT_STREQ(rig.kt().device.DeviceName, "HN27C256HG");
}

// A real line behind which nothing answers: after the system's message, one line names the device
// that was tried and how to choose another.
TEST(StartUp, ALineWithoutAnAnswerNamesItsDevice) {
  struct Case {
    const char* sim;
    const char* message;
  };
  const Case cases[] = {
      {"silent", "Communication error occured!\n"},
      {"nocarrier", "KT-7 not ready or not connected!\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.sim);
    Rig rig;
    rig.pc.env["KT7_COM2"] = "/dev/ttyUSB7";
    std::shared_ptr<sim::SimulatedProgrammer> behind;
    rig.pc.lines = [&](const std::string& device, std::string& error) {
      std::unique_ptr<platform::SerialLine> line;
      if (device != "/dev/ttyUSB7") return line;
      behind = sim::SimulatedProgrammer::create(rig.pc.clock, c.sim, catalogueChipLookup(), error);
      if (behind) line = behind->line();
      return line;
    };
    EXPECT_EQ(rig.run({"COM=2"}).exitCode, 1);
    EXPECT_EQ(rig.errorOutput(),
              std::string(c.message) +
                  "kt7: COM2 is /dev/ttyUSB7; KT7_COM2=DEVICE chooses the programmer's serial "
                  "line, --sim the simulated programmer\n");
  }
}

// Start-up runs the operations it is given: the buffer view's layout, batch mode only where
// there is an interpreter (which then runs every word, and no default device is set up).
TEST(StartUp, RunsTheOperationsItIsGiven) {
  Rig rig;
  std::vector<std::string> calls;
  rig.commandTable.layoutView = [&](Kt7&, int first, int lines) {
    calls.push_back("layoutView " + std::to_string(first) + "," + std::to_string(lines));
  };
  rig.commandTable.redrawViewFromCurrent = [&](Kt7&) { calls.push_back("redrawViewFromCurrent"); };
  rig.commandTable.runBatchCommand = [&](Kt7& kt, std::string& word) {
    calls.push_back("batch " + word);
    kt.state.MenuItem = 13;
    kt.state.CurrentKey = word == "Q" ? kKeyEnter : 0;
    return 0;
  };
  EXPECT_EQ(rig.run({"COM=1", "T=D2716", "Q"}).exitCode, 0);
  EXPECT_EQ(calls, (std::vector<std::string>{"layoutView 19,5", "redrawViewFromCurrent",
                                             "batch T=D2716", "batch Q"}));
  for (const std::string& command : rig.commands()) EXPECT_NE(command[0], 'T') << command;
}

// The link shows the speed it fell back to through the status panel of the operations given.
TEST(StartUp, LinkRecoveryRefreshesTheGivenStatusPanel) {
  Rig rig("silentfrom=T");
  std::vector<int> speeds;
  rig.commandTable.refreshStatusPanel = [&](Kt7& kt) { speeds.push_back(kt.link.LinkSpeed); };
  rig.keys().key(kKeyEnter);
  EXPECT_EQ(rig.run().exitCode, 3);
  EXPECT_EQ(speeds, std::vector<int>{9600});
}

TEST(StartUp, PortArgumentIsReadInAnyCase) {
  Rig rig;
  EXPECT_EQ(rig.run({"com=2"}).exitCode, 3);
  EXPECT_EQ(rig.kt().link.PortBase, 0x2F8);
  EXPECT_EQ(rig.kt().args[0], "COM=2");
}

TEST(StartUp, DefaultsBeforeAnyDeviceIsSetUp) {
  const DeviceState device;
  EXPECT_EQ(device.DeviceEnd, 0x1FFFF);
  const BufferStore store;
  EXPECT_EQ(store.BufferTop, 0xFFFF);
  const LinkState link;
  EXPECT_EQ(link.SpeedTableRow, 0);
  EXPECT_EQ(link.DelayCalibration, 600);
}

// Shutdown: block mode off, spill file gone, programmer back to 9,600, port closed.
TEST(Shutdown, LeavesTheProgrammerAtPowerOnSpeed) {
  Rig rig;
  bool spillSeen = false;
  // The spill file is open and has no name, so that nothing of it can outlive the run.
  rig.keys().call([&] { spillSeen = rig.kt().store.spill.isOpen() && rig.spillFiles().empty(); });
  EXPECT_EQ(rig.run().exitCode, 3);
  EXPECT_TRUE(spillSeen);
  EXPECT_TRUE(rig.spillFiles().empty());
  auto commands = rig.commands();
  ASSERT_GE(commands.size(), 2u);
  EXPECT_EQ(commands[commands.size() - 2], "@n");
  EXPECT_EQ(commands.back(), "X1Ff");
  EXPECT_FALSE(rig.kt().serial.open);
  const auto& events = rig.programmer().log().events;
  auto lastDtr = std::find_if(events.rbegin(), events.rend(), [](const sim::SimEvent& e) {
    return e.kind == sim::SimEventKind::kDtr;
  });
  ASSERT_NE(lastDtr, events.rend());
  EXPECT_EQ(lastDtr->value, 0);
}

// Where the spill file goes: TMP when it names a directory (one trailing backslash ignored),
// otherwise the system's temporary directory.
TEST(StartUp, ChoosesTheSpillDirectory) {
  struct Case {
    const char* name;
    std::function<void(Rig&)> setUp;
  };
  const Case cases[] = {
      {"TMP names a directory", [](Rig&) {}},
      {"TMP with a trailing backslash", [](Rig& r) { r.pc.env["TMP"] = r.tmpDir() + "\\"; }},
      {"TMP unset",
       [](Rig& r) {
         r.pc.env.erase("TMP");
         r.pc.env["TMPDIR"] = r.tmpDir();
       }},
      {"TMP names no directory",
       [](Rig& r) {
         r.pc.env["TMP"] = r.tmpDir() + "/missing";
         r.pc.env["TMPDIR"] = r.tmpDir();
       }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Rig rig;
    c.setUp(rig);
    std::string path;
    rig.keys().call([&] { path = rig.kt().store.spill.path(); });
    EXPECT_EQ(rig.run().exitCode, 3);
    EXPECT_EQ(path, rig.tmpDir() + "/$TMP2");
    EXPECT_EQ(rig.kt().store.SpillFreeBytes, 33'554'432);  // any ordinary disk has more
    EXPECT_TRUE(rig.spillFiles().empty());
  }
}

// A name that exists, a symbolic link included, is never opened: the next number is taken.
TEST(StartUp, SpillFileNeverOpensAnExistingName) {
  Rig rig;
  std::string target = rig.tmpDir() + "/target";
  std::ofstream(target) << "keep";
  std::ofstream(rig.tmpDir() + "/$TMP2") << "taken";
  ASSERT_EQ(symlink(target.c_str(), (rig.tmpDir() + "/$TMP3").c_str()), 0);
  std::string path;
  rig.keys().call([&] { path = rig.kt().store.spill.path(); });
  EXPECT_EQ(rig.run().exitCode, 3);
  EXPECT_EQ(path, rig.tmpDir() + "/$TMP4");
  EXPECT_EQ(rig.spillFiles(), (std::vector<std::string>{"$TMP2", "$TMP3"}));
  std::ifstream in(target);
  std::string content;
  in >> content;
  EXPECT_EQ(content, "keep");
}

// The store holds its blocks and file while the program runs, and nothing once they are gone,
// whichever way the run ends.
TEST(StartUp, StateRecordNamesTheStoresBlocksAndFile) {
  Rig rig;
  bool same = false;
  rig.keys().call([&] {
    const Kt7& kt = rig.kt();
    same = kt.store.window != nullptr && kt.store.workArea != nullptr && kt.store.spill.fd() >= 0;
  });
  EXPECT_EQ(rig.run().exitCode, 3);
  EXPECT_TRUE(same);
  EXPECT_EQ(rig.kt().store.window, nullptr);
  EXPECT_EQ(rig.kt().store.workArea, nullptr);
  EXPECT_EQ(rig.kt().store.spill.fd(), -1);

  Rig refused;
  refused.pc.env["TMP"] = "/sys";
  EXPECT_EQ(refused.run().exitCode, 1);
  EXPECT_EQ(refused.kt().store.window, nullptr);
  EXPECT_EQ(refused.kt().store.workArea, nullptr);
  EXPECT_EQ(refused.kt().store.spill.fd(), -1);
}

// /sys refuses new files even to root.
TEST(StartUp, SpillDirectoryThatCannotBeWrittenEndsTheRun) {
  Rig rig;
  rig.pc.env["TMP"] = "/sys";
  RunResult result = rig.run();
  EXPECT_EQ(result.exitCode, 1);
  EXPECT_EQ(rig.errorOutput(), " Drive error occured!: Permission denied\n");
  EXPECT_FALSE(rig.kt().serial.open);
  EXPECT_FALSE(rig.kt().store.window);
}

}  // namespace
}  // namespace kt7::test
