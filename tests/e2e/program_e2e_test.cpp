// The built kt7 as an operator meets it: in a terminal of 80 x 25 against the simulated
// programmer, its screen read back cell by cell; and from a shell without a terminal.
#include <gtest/gtest.h>
#include <pty.h>
#include <stdlib.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "catalogue/device_catalogue.h"
#include "e2e/kt7_on_terminal.h"
#include "e2e/kt7_process.h"
#include "e2e/shell_run.h"
#include "harness/menu_lines.h"
#include "harness/sim_process.h"

namespace kt7::e2e {
namespace {

const auto& kMenuLines = test::kExpectedMenuLines;

TEST(ProgramOnTerminal, ShowsTheMainScreenAndQuitsLeavingTheTerminalAsItWas) {
  for (bool kitty : {false, true}) {
    SCOPED_TRACE(kitty ? "kitty keyboard protocol" : "modifyOtherKeys");
    TempDir tmp;
    auto pty = startKt7(tmp, {"--sim"}, kitty);
    ASSERT_TRUE(pty->waitForText(16, 5, " KT-7 Control Program for IBM-PC/AT Ver.4.22 "))
        << pty->dump();
    EXPECT_EQ(pty->text(1, 23, 6), " MENU ");
    EXPECT_EQ(pty->text(1, 64, 6), "STATUS");
    EXPECT_EQ(pty->text(17, 23, 6), "BUFFER");
    EXPECT_EQ(pty->cell(1, 1).text, "\u250C");
    EXPECT_EQ(pty->cell(1, 1).pcAttr(), 0x03);
    EXPECT_EQ(pty->cell(24, 80).text, "\u2518");
    for (int i = 0; i < 14; ++i) EXPECT_EQ(pty->text(2 + i, 3, 48).find(kMenuLines[i]), 0u) << i;
    // The spill file is open and has no name: nothing of it can be left behind.
    EXPECT_FALSE(tmp.hasSpillFiles());

    pty->send("x");  // ends the banner; the main loop does nothing with it
    ASSERT_TRUE(pty->waitForText(16, 5, "\u2500\u2500\u2500")) << pty->dump();
    EXPECT_EQ(pty->cell(16, 5).pcAttr(), 0x03);
    for (int col = 3; col <= 49; ++col) EXPECT_EQ(pty->cell(2, col).pcAttr(), 0x70) << col;
    EXPECT_EQ(pty->cell(2, 50).pcAttr(), 0x07);
    EXPECT_EQ(pty->cell(3, 3).pcAttr(), 0x07);

    pty->send("Q");  // only moves the highlight
    ASSERT_TRUE(pty->waitUntil([&] { return pty->cell(15, 3).pcAttr() == 0x70; }));
    EXPECT_EQ(pty->cell(2, 3).pcAttr(), 0x07);
    pty->send(keys::kEnter);
    EXPECT_EQ(pty->waitForExit(), 0);
    EXPECT_TRUE(pty->restored());
    EXPECT_EQ(pty->kittyFlagsPushed(), 0);
    EXPECT_FALSE(tmp.hasSpillFiles());
  }
}

// --dump-screen: the final screen as text on the terminal's own screen, after it is restored.
TEST(ProgramOnTerminal, DumpsItsFinalScreenAfterRestoringTheTerminal) {
  TempDir tmp;
  auto pty = startKt7(tmp, {"--dump-screen", "--sim"});
  passBanner(*pty);
  pty->send("q\r");
  EXPECT_EQ(pty->waitForExit(), 0);
  EXPECT_TRUE(pty->restored());
  EXPECT_FALSE(pty->screen().altScreen());
  EXPECT_GT(pty->screen().find("\u2502 Q. QUIT"), 0) << pty->dump();
  EXPECT_GT(pty->screen().find("ROM_Type      HN27C256HG"), 0) << pty->dump();
  // Its last line ends as a line does, so the shell's prompt starts at the left again.
  EXPECT_TRUE(pty->output().ends_with("CLEAR\r\n"))
      << pty->output().substr(pty->output().size() - 40);
  EXPECT_EQ(pty->screen().cursorCol(), 1);
}

TEST(ProgramOnTerminal, SelectsTheChipInTheSocketByItsIdCode) {
  TempDir tmp;
  auto pty = startKt7(tmp, {"--sim=chip=MBM29F040"});
  passBanner(*pty);
  pty->send("1");
  pty->send(keys::kEnter);
  ASSERT_TRUE(pty->waitForText(3, 3, "Auto Selection by ID code.")) << pty->dump();
  pty->send(keys::kEnter);
  ASSERT_TRUE(pty->waitForText(2, 68, "MBM29F040")) << pty->dump();
  EXPECT_EQ(pty->text(9, 68, 8), "0-07FFFF");
  EXPECT_EQ(pty->text(25, 55, 5), "ERASE");
  pty->send("q\r");
  EXPECT_EQ(pty->waitForExit(), 0);
}

TEST(ProgramOnTerminal, ChoosesADeviceThroughBothMenus) {
  TempDir tmp;
  auto pty = startKt7(tmp, {"--sim"});
  passBanner(*pty);
  pty->send("1\r");
  ASSERT_TRUE(pty->waitForText(8, 3, "2764A   :  Vpp = 12.5V")) << pty->dump();
  for (int i = 0; i < 5; ++i) pty->send(keys::kDown);
  ASSERT_TRUE(pty->waitUntil([&] { return pty->cell(8, 3).pcAttr() == 0x70; })) << pty->dump();
  pty->send(keys::kEnter);
  ASSERT_TRUE(pty->waitForText(2, 3, " Select algolithm")) << pty->dump();
  const DeviceRecord& second = catalogueRecord(romTypeEntry(5).firstRecord + 1);
  ASSERT_TRUE(pty->waitForText(5, 3, std::string(second.algorithmLine, 44))) << pty->dump();
  pty->send(keys::kDown);
  pty->send(keys::kEnter);
  ASSERT_TRUE(pty->waitForText(3, 68, std::string(second.algorithmLine, 12))) << pty->dump();
  EXPECT_EQ(pty->text(2, 68, 11), (std::string(second.partName) + "           ").substr(0, 11));
  EXPECT_EQ(pty->text(4, 68, 5), std::string(second.algorithmLine + 14, 5));
  EXPECT_EQ(pty->text(5, 68, 5), std::string(second.algorithmLine + 21, 5));
  EXPECT_EQ(pty->text(6, 68, 5), std::string(second.algorithmLine + 27, 5));
  EXPECT_EQ(pty->text(9, 68, 8), "0-001FFF");
  pty->send("q\r");
  EXPECT_EQ(pty->waitForExit(), 0);
}

// The buffer panel: paging, and fill, swap, move and clear each visible in it.
TEST(ProgramOnTerminal, BufferCommandsShowInThePanel) {
  TempDir tmp;
  auto pty = startKt7(tmp, {"--sim"});
  passBanner(*pty);
  const std::string blank16 = "FF FF FF FF FF FF FF FF FF FF FF FF FF FF FF FF";
  for (int i = 0; i < 5; ++i) {
    char address[16];
    std::snprintf(address, sizeof address, "%06X : ", i * 16);
    EXPECT_EQ(pty->text(19 + i, 2, 56), std::string(address) + blank16) << i;
  }
  EXPECT_EQ(pty->text(25, 3, 6), " LOAD ");
  EXPECT_EQ(pty->cell(25, 3).pcAttr(), 0x70);

  pty->send(keys::kPgDn);
  ASSERT_TRUE(pty->waitForText(19, 2, "000050 : ")) << pty->dump();
  EXPECT_EQ(pty->text(17, 73, 6), "000050");
  pty->send(keys::kPgUp);
  ASSERT_TRUE(pty->waitForText(19, 2, "000000 : ")) << pty->dump();

  // Fill 0 to 0 with 0x11.
  pty->send(keys::kF4);
  ASSERT_TRUE(pty->waitForText(2, 4, " Fill up buffer data. ")) << pty->dump();
  pty->send("0\r0\r11\r");
  ASSERT_TRUE(pty->waitForTextAnywhere("Are you sure? (Y/N) Y")) << pty->dump();
  pty->send("y");
  ASSERT_TRUE(pty->waitForText(19, 2, "000000 : 11 FF FF")) << pty->dump();

  // Swap 0 and 1.
  pty->send(keys::kF5);
  ASSERT_TRUE(pty->waitForText(2, 4, " Swap even and odd data in buffer. ")) << pty->dump();
  pty->send("0\r1\r");
  ASSERT_TRUE(pty->waitForTextAnywhere("Are you sure? (Y/N) Y")) << pty->dump();
  pty->send("y");
  ASSERT_TRUE(pty->waitForText(19, 2, "000000 : FF 11 FF")) << pty->dump();

  // Move 0 to 1 over to 0x20.
  pty->send(keys::kF3);
  ASSERT_TRUE(pty->waitForText(2, 4, " Move buffer data. ")) << pty->dump();
  pty->send("0\r1\r20\r");
  ASSERT_TRUE(pty->waitForTextAnywhere("Are you sure? (Y/N) Y")) << pty->dump();
  pty->send("y");
  ASSERT_TRUE(pty->waitForText(21, 2, "000020 : FF 11 FF")) << pty->dump();

  // Clear after "Y".
  pty->send(keys::kF10);
  ASSERT_TRUE(pty->waitForText(3, 4, "All data in buffer will be cleared!")) << pty->dump();
  pty->send("y");
  ASSERT_TRUE(pty->waitForText(21, 2, "000020 : FF FF FF")) << pty->dump();
  EXPECT_EQ(pty->text(19, 2, 56), "000000 : " + blank16);
  pty->send("q\r");
  EXPECT_EQ(pty->waitForExit(), 0);
}

// The settings dialogs as the operator meets them: the choice in the status panel, and the
// programmer's refusal inside the dialog.
TEST(ProgramOnTerminal, SettingsDialogsShowTheirChoices) {
  TempDir tmp;
  auto pty = startKt7(tmp, {"--sim"});
  passBanner(*pty);
  EXPECT_EQ(pty->text(8, 68, 12), "5.00 V      ");
  pty->send("c\r");
  ASSERT_TRUE(pty->waitForText(2, 4, " Select verify voltage.")) << pty->dump();
  EXPECT_EQ(pty->text(11, 6, 14), "4.75|5.0|5.25V");
  pty->send(keys::kUp);
  pty->send("\r");
  ASSERT_TRUE(pty->waitForText(8, 68, "4.75-5.25 V")) << pty->dump();
  ASSERT_TRUE(pty->waitForText(13, 3, "C. VERIFY_VOLT_SELECT")) << pty->dump();

  pty->send("a\r");
  ASSERT_TRUE(pty->waitForText(2, 6, "Select bus size on target.")) << pty->dump();
  pty->send(keys::kUp);
  pty->send("\r");
  ASSERT_TRUE(pty->waitForText(11, 68, "Long_Word/0")) << pty->dump();
  pty->send("b\r\r");
  ASSERT_TRUE(pty->waitForText(11, 68, "Long_Word/2")) << pty->dump();
  pty->send("q\r");
  EXPECT_EQ(pty->waitForExit(), 0);

  auto refused = startKt7(tmp, {"--sim=refuse=P"});
  passBanner(*refused);
  refused->send("c\r\r");
  ASSERT_TRUE(refused->waitForText(13, 6, "Can not set up.")) << refused->dump();
  EXPECT_EQ(refused->text(14, 6, 14), "Pless any key.");
  refused->send("x");
  ASSERT_TRUE(refused->waitForText(13, 3, "C. VERIFY_VOLT_SELECT")) << refused->dump();
  EXPECT_EQ(refused->text(8, 68, 12), "5.00 V      ");
  refused->send("q\r");
  EXPECT_EQ(refused->waitForExit(), 0);
}

// Alt with a letter or digit is a key of its own, without a character: in a form it neither
// ends the form, as Esc would, nor types into the field, and the menu stays where it was.
TEST(ProgramOnTerminal, AltWithALetterOrDigitLeavesAFormOpen) {
  struct Mode {
    const char* name;
    bool kitty;
    std::vector<std::string> altKeys;  // as the terminal sends them
    std::string five, esc;
  };
  const std::string esc(keys::kEsc);
  const Mode kModes[] = {
      {"Esc prefix and modifyOtherKeys",
       false,
       {esc + "a", esc + "1", esc + "A", "\x1b[27;3;97~", "\x1b[97;3u", "\x1b[27;3;48~"},
       "5",
       esc},
      {"kitty",
       true,
       {"\x1b[97;3u", "\x1b[97;3:3u", "\x1b[49;3u", "\x1b[48;3u"},
       keys::kitty::character('5'),
       std::string(keys::kitty::kEsc)},
  };
  for (const Mode& mode : kModes) {
    SCOPED_TRACE(mode.name);
    TempDir tmp;
    auto pty = startKt7(tmp, {"--sim"}, mode.kitty);
    passBanner(*pty);
    pty->send(keys::kF4);
    ASSERT_TRUE(pty->waitForText(2, 4, " Fill up buffer data. ")) << pty->dump();
    ASSERT_TRUE(pty->waitForText(4, 4, "Start address = 000000")) << pty->dump();
    for (const std::string& alt : mode.altKeys) pty->send(alt);
    pty->send(mode.five);
    // The digit is the field's first character: the form is open and nothing was typed before it.
    ASSERT_TRUE(pty->waitForText(4, 4, "Start address = 5       ")) << pty->dump();
    EXPECT_EQ(pty->text(2, 4, 22), " Fill up buffer data. ");
    pty->send(mode.esc);
    ASSERT_TRUE(pty->waitForText(11, 3, "A. BUS_SIZE_SELECT")) << pty->dump();
    EXPECT_EQ(pty->cell(2, 3).pcAttr(), 0x70);
    EXPECT_EQ(pty->cell(11, 3).pcAttr(), 0x07);
    pty->send("q\r");
    EXPECT_EQ(pty->waitForExit(), 0);
  }
}

// While the window is too small the notice covers the screen, and the keys typed meanwhile are
// discarded: D, Enter, Down, Enter would otherwise choose another speed unseen.
TEST(ProgramOnTerminal, KeysTypedWhileTheWindowIsTooSmallAreDiscarded) {
  TempDir tmp;
  auto pty = startKt7(tmp, {"--sim"});
  passBanner(*pty);
  // The speed the start-up found: on a busy machine a speed test in real time may fall short.
  ASSERT_TRUE(pty->waitUntil([&] {
    return pty->text(15, 68, 12).find(" bps") != std::string::npos;
  })) << pty->dump();
  const std::string speed = pty->text(15, 68, 12);
  ASSERT_EQ(pty->cell(2, 3).pcAttr(), 0x70);

  pty->resize(24, 80);
  ASSERT_TRUE(pty->waitForTextAnywhere("(It is 80 x 24.)")) << pty->dump();
  pty->send("D");
  pty->send(keys::kEnter);
  pty->send(keys::kDown);
  pty->send(keys::kEnter);
  // The program takes in the keys that have arrived before it answers the next change of size.
  pty->resize(25, 79);
  ASSERT_TRUE(pty->waitForTextAnywhere("(It is 79 x 25.)")) << pty->dump();
  pty->resize(25, 80);
  ASSERT_TRUE(pty->waitForText(2, 3, "1. ROM_TYPE_SELECT")) << pty->dump();

  // A key typed now acts, from where the menu was before the window shrank.
  pty->send(keys::kDown);
  ASSERT_TRUE(pty->waitUntil([&] { return pty->cell(3, 3).pcAttr() == 0x70; })) << pty->dump();
  EXPECT_EQ(pty->cell(2, 3).pcAttr(), 0x07);
  EXPECT_EQ(pty->cell(14, 3).pcAttr(), 0x07);
  EXPECT_EQ(pty->text(15, 68, 12), speed);
  pty->send("q\r");
  EXPECT_EQ(pty->waitForExit(), 0);
}

// The simulated chip goes to out=FILE when the program ends; a file that cannot be written is
// said on the restored terminal and the run fails, a written one holds the chip.
TEST(ProgramOnTerminal, ReportsAChipFileItCannotWrite) {
  struct Case {
    const char* name;
    std::string file;
    int exitCode;
  };
  TempDir tmp;
  const Case cases[] = {
      {"no such directory", tmp.path + "/missing/chip.bin", 1},
      {"a directory in the way", tmp.path, 1},
      {"a file that can be written", tmp.path + "/chip.bin", 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto pty = startKt7(tmp, {"--sim=out=" + c.file});
    passBanner(*pty);
    pty->send("q\r");
    EXPECT_EQ(pty->waitForExit(), c.exitCode);
    EXPECT_TRUE(pty->restored());
    EXPECT_FALSE(pty->screen().altScreen());
    int shown = pty->screen().find("kt7: chip image \"" + c.file + "\"");
    if (c.exitCode == 0) {
      EXPECT_EQ(shown, 0) << pty->dump();
      EXPECT_EQ(std::filesystem::file_size(c.file), 32u * 1024);
    } else {
      EXPECT_GT(shown, 0) << pty->dump();
    }
  }
  // A headless run that ended for want of a key keeps its own exit code, and says so too.
  Shell shell = runShell(
      std::string(KT7_BINARY) + " --sim=clock=virtual,out=" + tmp.path + "/missing/chip.bin", tmp);
  EXPECT_EQ(shell.exitCode, 3);
  EXPECT_NE(shell.err.find("kt7: chip image"), std::string::npos) << shell.err;
}

// The failures the program itself names keep exit code 1, "Bad port number." among them; a
// simulator option typed wrongly on the command line is a usage error (2), the same text in
// KT7_COMn a start-up failure of that port (1).
TEST(ProgramFromAShell, StartUpFailuresAndTheirMessages) {
  struct Case {
    const char* env;  // assignments in front of the command: the program's environment
    const char* words;
    int exitCode;
    const char* err;
  };
  const std::string kt7 = KT7_BINARY;
  const Case cases[] = {
      {"", "COM=5", 1, "Bad port number.\n"},
      {"", "com=0", 1, "Bad port number.\n"},
      {"", "--sim=clock=virtual COM=", 1, "Bad port number.\n"},
      {"", "--sim=nocarrier,clock=virtual", 1, "KT-7 not ready or not connected!\n"},
      {"", "--sim=silent,clock=virtual", 1, "Communication error occured!\n"},
      {"KT7_COM1=sim:nocarrier,clock=virtual", "", 1, "KT-7 not ready or not connected!\n"},
      {"", "--sim=bogus", 2, "kt7: unknown simulator option \"bogus\"\nTry 'kt7 --help'.\n"},
      {"KT7_COM2=sim:bogus", "COM=2", 1, "kt7: unknown simulator option \"bogus\"\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.env) + " " + c.words);
    TempDir tmp;
    Shell shell = runShell(std::string(c.env) + " " + kt7 + " " + c.words, tmp);
    EXPECT_EQ(shell.exitCode, c.exitCode);
    EXPECT_EQ(shell.err, c.err);
    EXPECT_EQ(shell.out, "");
    EXPECT_FALSE(tmp.hasSpillFiles());
  }
  // A real line behind which nothing answers (a pseudo-terminal nobody reads): the device tried,
  // and how to choose another.
  char name[128] = {};
  int master = -1, slave = -1;
  ASSERT_EQ(openpty(&master, &slave, name, nullptr, nullptr), 0);
  TempDir tmp;
  Shell shell = runShell("KT7_COM1=" + std::string(name) + " " + kt7, tmp);
  close(slave);
  close(master);
  EXPECT_EQ(shell.exitCode, 1);
  EXPECT_EQ(shell.err, "Communication error occured!\nkt7: COM1 is " + std::string(name) +
                           "; KT7_COM1=DEVICE chooses the programmer's serial line, --sim the "
                           "simulated programmer\n");
  EXPECT_FALSE(tmp.hasSpillFiles());
}

// Without a terminal nothing is drawn; the wait for the first key ends the run through the
// normal shutdown, says so in one line, and the final screen comes out as text.
TEST(ProgramFromAShell, HeadlessRunPrintsItsFinalScreen) {
  TempDir tmp;
  Shell shell = runShell(std::string(KT7_BINARY) + " --sim=clock=virtual", tmp);
  EXPECT_EQ(shell.exitCode, 3);
  EXPECT_EQ(shell.err, kNoKeySource);
  EXPECT_EQ(std::count(shell.out.begin(), shell.out.end(), '\n'), 25);
  EXPECT_NE(shell.out.find(" KT-7 Control Program for IBM-PC/AT Ver.4.22 "), std::string::npos);
  EXPECT_NE(shell.out.find("000040 : FF FF"), std::string::npos);
  EXPECT_EQ(shell.out.find(" \n"), std::string::npos);  // trailing blanks removed
  // The last row is a whole line too, so that a script's next output starts on its own line.
  EXPECT_TRUE(shell.out.ends_with("CLEAR\n")) << shell.out;
  EXPECT_FALSE(tmp.hasSpillFiles());
}

// Keys piped in are no key source: the run does not take them, and says why it ended.
TEST(ProgramFromAShell, KeysFromAPipeAreNotRead) {
  TempDir tmp;
  // Both outputs into one file: the line comes before the final screen.
  std::string both = tmp.path + "/both.txt";
  std::string line = "printf 'q\\r' | TMP=" + tmp.path + " " + KT7_BINARY +
                     " --sim=clock=virtual >" + both + " 2>&1";
  int status = std::system(line.c_str());
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 3);
  std::ifstream in(both);
  std::stringstream text;
  text << in.rdbuf();
  EXPECT_EQ(text.str().find(kNoKeySource), 0u) << text.str();
  EXPECT_NE(text.str().find(" KT-7 Control Program for IBM-PC/AT Ver.4.22 "), std::string::npos);
  EXPECT_FALSE(tmp.hasSpillFiles());
}

// The termios backend end to end: kt7 against kt7-sim through a real pseudo-terminal.
TEST(ProgramFromAShell, TalksToTheSimulatorOnAPseudoTerminal) {
  test::SimProcess sim({"chip=MBM29F040"});
  ASSERT_TRUE(sim.device().starts_with("/dev/")) << sim.device();
  TempDir tmp;
  Shell shell = runShell("KT7_COM1=" + sim.device() + " " + KT7_BINARY, tmp);
  // Started up, then waited for a key nobody pressed.
  EXPECT_EQ(shell.exitCode, 3) << shell.err << shell.out;
  EXPECT_EQ(shell.err, kNoKeySource);
  // Set up at start-up, and the speed test came through.
  EXPECT_NE(shell.out.find("HN27C256HG"), std::string::npos) << shell.out;
  EXPECT_NE(shell.out.find("115200 bps"), std::string::npos) << shell.out;
  EXPECT_FALSE(tmp.hasSpillFiles());
}

TEST(ProgramFromAShell, InformationOptions) {
  TempDir tmp;
  const std::string kt7 = KT7_BINARY;
  Shell help = runShell(kt7 + " --help", tmp);
  EXPECT_EQ(help.exitCode, 0);
  EXPECT_NE(help.out.find("KT7_COM1"), std::string::npos);
  EXPECT_NE(help.out.find("clock="), std::string::npos);
  // One heading per section, in this order, and every line readable in an 80-column terminal.
  std::size_t at = 0;
  for (const char* heading :
       {"Usage: kt7", "\nOptions", "\nThe port:", "\nEnvironment:", "\nKeys in the main menu:",
        "\nKeys in the editor:", "\nHolding Shift:", "\nBatch commands",
        "\nExit codes:", "\nSimulated programmer options"}) {
    SCOPED_TRACE(heading);
    std::size_t next = help.out.find(heading, at);
    EXPECT_NE(next, std::string::npos);
    if (next != std::string::npos) at = next;
  }
  std::istringstream lines(help.out);
  for (std::string line; std::getline(lines, line);) EXPECT_LE(line.size(), 80u) << line;
  Shell version = runShell(kt7 + " --version", tmp);
  EXPECT_EQ(version.exitCode, 0);
  EXPECT_EQ(version.out, "kt7 4.22\n");
  Shell list = runShell(kt7 + " --list-devices", tmp);
  EXPECT_EQ(list.exitCode, 0);
  EXPECT_EQ(std::count(list.out.begin(), list.out.end(), '\n'), 339);
  Shell bad = runShell(kt7 + " --frobnicate", tmp);
  EXPECT_EQ(bad.exitCode, 2);
  EXPECT_NE(bad.err.find("--frobnicate"), std::string::npos);
}

// Short options and misplaced ones never reach the port: no device is opened, no greeting sent.
// A usage error exits with 2, as the shell's own tools do, and prints nothing on standard output.
TEST(ProgramFromAShell, ShortAndMisplacedOptions) {
  struct Case {
    const char* words;
    int exitCode;
    const char* out;  // a part of standard output
    const char* err;  // a part of standard error
  };
  const Case cases[] = {
      {"-h", 0, "Usage: kt7", ""},
      {"-V", 0, "kt7 4.22\n", ""},
      {"-x", 2, "", "unknown option -x\nTry 'kt7 --help'.\n"},
      {"-q -v", 2, "", "-q (--quiet) and -v (--verbose) exclude each other"},
      {"T=D27C256 -v", 2, "", "options come first"},
      {"COM=1 --sim", 2, "", "options come first"},
      {"T D27C256 -h", 2, "", "options come first"},
      {"--version T=D27C256", 2, "", "--version takes no other words, and \"T=D27C256\""},
      {"--sim -h", 2, "", "-h takes no other words, and \"--sim\""},
      {"--help --version", 2, "", "--help takes no other words"},
  };
  const std::string kt7 = KT7_BINARY;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.words);
    TempDir tmp;
    // A port that exists nowhere: opening it would say so.
    Shell shell = runShell("KT7_COM1=" + tmp.path + "/no-port " + kt7 + " " + c.words, tmp);
    EXPECT_EQ(shell.exitCode, c.exitCode);
    EXPECT_NE(shell.out.find(c.out), std::string::npos) << shell.out;
    EXPECT_NE(shell.err.find(c.err), std::string::npos) << shell.err;
    EXPECT_EQ(shell.err.find("no-port"), std::string::npos) << shell.err;
    if (c.exitCode != 0) {
      EXPECT_EQ(shell.out, "");
    }
  }
}

}  // namespace
}  // namespace kt7::e2e
