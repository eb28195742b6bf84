// The terminal backend end to end: a small program on a real pseudo-terminal, read back through
// libvterm as a person would see it.
#include "platform/terminal/terminal_session.h"

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <fcntl.h>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "e2e/pty_screen.h"
#include "platform/console/headless_input.h"
#include "platform/terminal/terminal_supervisor.h"
#include "platform/time/real_clock.h"
#include "platform/unwind.h"

namespace kt7::e2e {
namespace {

using platform::Console;

void put(Console& console, int row, int col, const std::string& text, std::uint8_t attr) {
  for (std::size_t i = 0; i < text.size(); ++i)
    console.at(row, col + static_cast<int>(i)) = {static_cast<std::uint8_t>(text[i]), attr};
}

std::string hex(const char* format, unsigned a, unsigned b = 0) {
  char buffer[40];
  std::snprintf(buffer, sizeof buffer, format, a, b);
  return buffer;
}

// The screen a program of ours would show: frames in attribute 3, a title bar, a highlight bar.
void drawScreen(Console& console, const char* modeName) {
  console.clear(0x07);
  console.cursorVisible = false;
  put(console, 1, 1, "\xDA" + std::string(78, '\xC4') + "\xBF", 0x03);
  for (int row = 2; row <= 21; ++row) {
    put(console, row, 1, "\xB3", 0x03);
    put(console, row, 80, "\xB3", 0x03);
  }
  put(console, 22, 1, "\xC0" + std::string(78, '\xC4') + "\xD9", 0x03);
  put(console, 2, 3, " KT-7 terminal check ", 0x30);
  put(console, 3, 3, "3. WRITE" + std::string(39, ' '), 0x70);
  put(console, 5, 3, "yellow on blue", 0x1E);
  put(console, 6, 3, "white on red", 0x4F);
  put(console, 25, 1, modeName, 0x02);
}

std::optional<std::string> fromEnvironment(const std::string& name) {
  const char* value = std::getenv(name.c_str());
  return value ? std::optional<std::string>(value) : std::nullopt;
}

// The program: shows every key it takes with the shift flags it saw just before, as the main
// menu does; q ends it, k kills it, s crashes it, b beeps.
int screenProgram() {
  platform::RealClock clock;
  platform::HeadlessInput none;
  Console console(none);
  auto terminal = platform::openTerminal(clock, console, fromEnvironment);
  if (!terminal) return 90;
  console.setBackend(terminal->backend());
  drawScreen(console, terminal->modeName());
  try {
    for (;;) {
      std::uint8_t shift = console.shiftState();
      put(console, 23, 3, hex("shift=%02X", shift), 0x07);
      if (!console.keyReady()) {
        console.waitInput();
        continue;
      }
      std::uint16_t key = console.readKey();
      put(console, 24, 3, hex("key=%04X shift=%02X", key, shift), 0x07);
      switch (key & 0xFF) {
        case 'q':
          return 0;
        case 'k':
          std::raise(SIGKILL);
          break;
        case 's':
          std::raise(SIGSEGV);
          break;
        case 'b':
          terminal->speaker().tone(true);
          terminal->speaker().tone(false);
          break;
        default:
          break;
      }
    }
  } catch (const platform::Terminated& t) {
    return 128 + t.signal;
  }
}

// Keys from the terminal on standard input while standard output goes elsewhere: nothing is
// drawn. The exit code is the character of the key it got.
int keysOnlyProgram() {
  int devNull = open("/dev/null", O_WRONLY);
  dup2(devNull, 1);
  close(devNull);
  platform::RealClock clock;
  platform::HeadlessInput none;
  Console console(none);
  auto terminal = platform::openTerminal(clock, console, fromEnvironment);
  if (!terminal || terminal->drawsScreen()) return 90;
  console.setBackend(terminal->backend());
  put(console, 1, 1, "not for the terminal", 0x07);
  return console.readKey() & 0xFF;
}

bool sameTermios(const termios& a, const termios& b) {
  return a.c_iflag == b.c_iflag && a.c_oflag == b.c_oflag && a.c_lflag == b.c_lflag &&
         std::memcmp(a.c_cc, b.c_cc, sizeof a.c_cc) == 0;
}

// Runs the program as a child, supervised or not, and says afterwards on the main screen
// whether the terminal's own modes came back. (A supervisor whose program was killed dies of
// the same signal, so it runs in a child of its own too.)
int watchedRun(bool supervised) {
  termios before{};
  tcgetattr(0, &before);
  for (int sig : {SIGINT, SIGTERM, SIGHUP}) std::signal(sig, SIG_IGN);
  pid_t child = fork();
  if (child == 0) {
    for (int sig : {SIGINT, SIGTERM, SIGHUP}) std::signal(sig, SIG_DFL);
    _exit(supervised ? platform::runSupervised(screenProgram) : screenProgram());
  }
  int status = 0;
  waitpid(child, &status, 0);
  int code = WIFSIGNALED(status) ? 128 + WTERMSIG(status) : WEXITSTATUS(status);
  termios after{};
  tcgetattr(0, &after);
  std::printf("\r\nexit %d, termios %s\r\n", code,
              sameTermios(before, after) ? "restored" : "changed");
  std::fflush(stdout);
  return code;
}

// `off` was sent, and after the last `on`.
bool switchedOffLast(const std::string& out, std::string_view off, std::string_view on) {
  std::size_t lastOff = out.rfind(off), lastOn = out.rfind(on);
  return lastOff != std::string::npos && lastOn != std::string::npos && lastOff > lastOn;
}

// The whole screen has arrived: the mode line at the bottom is drawn last.
bool isUp(PtyScreen& pty) {
  return pty.waitUntil([&] {
    std::string last = pty.rowText(25);
    return pty.text(2, 3, 21) == " KT-7 terminal check " &&
           (last == platform::shiftModeName(platform::ShiftMode::kKitty) ||
            last == platform::shiftModeName(platform::ShiftMode::kModifyOtherKeys));
  });
}

TEST(TerminalSession, DrawsCellsAndColoursAndReadsKeys) {
  auto pty = PtyScreen::startFunction(screenProgram);
  ASSERT_TRUE(isUp(*pty)) << pty->dump();
  EXPECT_TRUE(pty->screen().altScreen());
  EXPECT_FALSE(pty->screen().cursorVisible());

  const struct {
    int row, col;
    const char* text;
    int attr;
  } kCells[] = {
      {1, 1, "\u250C", 0x03},  {1, 2, "\u2500", 0x03},   {1, 80, "\u2510", 0x03},
      {12, 1, "\u2502", 0x03}, {22, 80, "\u2518", 0x03}, {2, 4, "K", 0x30},
      {3, 3, "3", 0x70},       {3, 49, " ", 0x70},       {3, 50, " ", 0x07},
      {5, 3, "y", 0x1E},       {6, 3, "w", 0x4F},
  };
  for (const auto& c : kCells) {
    SCOPED_TRACE(std::to_string(c.row) + "," + std::to_string(c.col));
    EXPECT_EQ(pty->cell(c.row, c.col).text, c.text);
    EXPECT_EQ(pty->cell(c.row, c.col).pcAttr(), c.attr);
  }
  // libvterm answers only the device attributes: xterm's way, with F12 standing in for Shift.
  EXPECT_NE(pty->rowText(25).find("F12"), std::string::npos) << pty->rowText(25);
  EXPECT_EQ(pty->cell(25, 1).pcAttr(), 0x02);
  EXPECT_EQ(pty->modifyOtherKeys(), 1);

  pty->send(keys::kF1);
  EXPECT_TRUE(pty->waitForText(24, 3, "key=3B00 shift=00")) << pty->dump();
  pty->send(keys::kShiftEnter);
  EXPECT_TRUE(pty->waitForText(24, 3, "key=1C0D shift=02")) << pty->dump();
  EXPECT_TRUE(pty->waitForText(23, 3, "shift=00")) << pty->dump();
  pty->send(keys::kF12);
  EXPECT_TRUE(pty->waitForText(23, 3, "shift=02")) << pty->dump();
  pty->send(keys::kEnter);
  EXPECT_TRUE(pty->waitForText(24, 3, "key=1C0D shift=02")) << pty->dump();
  pty->send(keys::kEsc);
  EXPECT_TRUE(pty->waitForText(23, 3, "shift=00")) << pty->dump();
  pty->send("b");
  EXPECT_TRUE(pty->waitForText(24, 3, "key=3062")) << pty->dump();
  EXPECT_NE(pty->output().find('\a'), std::string::npos);
  pty->send("q");
  EXPECT_EQ(pty->waitForExit(), 0);
  EXPECT_TRUE(pty->restored());
}

TEST(TerminalSession, KittyTerminalReportsShiftOnItsOwn) {
  auto pty = PtyScreen::startFunction(screenProgram, {.kitty = true});
  ASSERT_TRUE(isUp(*pty)) << pty->dump();
  EXPECT_NE(pty->rowText(25).find("kitty"), std::string::npos) << pty->rowText(25);
  EXPECT_EQ(pty->kittyFlagsPushed(), 1);

  pty->send(keys::kitty::kLeftShiftDown);
  EXPECT_TRUE(pty->waitForText(23, 3, "shift=02")) << pty->dump();
  pty->send(keys::kitty::kRightShiftDown);
  EXPECT_TRUE(pty->waitForText(23, 3, "shift=03")) << pty->dump();
  pty->send(keys::kitty::kShiftEnter);
  EXPECT_TRUE(pty->waitForText(24, 3, "key=1C0D shift=03")) << pty->dump();
  pty->send(std::string(keys::kitty::kLeftShiftUp) + std::string(keys::kitty::kRightShiftUp));
  EXPECT_TRUE(pty->waitForText(23, 3, "shift=00")) << pty->dump();
  pty->send(keys::kitty::character('q'));
  EXPECT_EQ(pty->waitForExit(), 0);
  EXPECT_TRUE(pty->restored());
  EXPECT_TRUE(switchedOffLast(pty->output(), "\x1b[<u", "\x1b[>27u"));
}

TEST(TerminalSession, AsksForALargerWindowAndRedrawsWhenItIs) {
  auto pty = PtyScreen::startFunction(screenProgram, {.rows = 20, .columns = 70});
  ASSERT_TRUE(pty->waitForTextAnywhere("kt7 needs a window of at least 80 x 25")) << pty->dump();
  pty->resize(25, 80);
  ASSERT_TRUE(isUp(*pty)) << pty->dump();
  EXPECT_EQ(pty->screen().find("kt7 needs a window"), 0) << pty->dump();
  EXPECT_EQ(pty->cell(3, 3).pcAttr(), 0x70);
  pty->resize(25, 79);
  EXPECT_TRUE(pty->waitForTextAnywhere("(It is 79 x 25.)")) << pty->dump();
  pty->resize(30, 100);
  ASSERT_TRUE(isUp(*pty)) << pty->dump();
  EXPECT_EQ(pty->cell(1, 80).text, "\u2510");
  pty->send("q");
  EXPECT_EQ(pty->waitForExit(), 0);
  EXPECT_TRUE(pty->restored());
}

// Every way out leaves the terminal as it was: the screen, the keyboard protocol, the termios.
TEST(TerminalSession, RestoresTheTerminalOnEveryWayOut) {
  const struct {
    const char* name;
    bool kitty;
    bool supervised;
    std::string keys;
    int signal;
    int exitCode;
  } kWays[] = {
      {"q on xterm", false, false, "q", 0, 0},
      {"q on kitty", true, false, keys::kitty::character('q'), 0, 0},
      {"Ctrl+C on xterm", false, false, "\x03", 0, 128 + SIGINT},
      {"Ctrl+C on kitty", true, false, "\x1b[99;5u", 0, 128 + SIGINT},
      {"SIGTERM", true, false, "", SIGTERM, 128 + SIGTERM},
      {"SIGHUP", false, false, "", SIGHUP, 128 + SIGHUP},
      {"crash", true, false, keys::kitty::character('s'), 0, 128 + SIGSEGV},
      {"SIGKILL under the supervisor", true, true, keys::kitty::character('k'), 0, 128 + SIGKILL},
      {"SIGKILL under the supervisor on xterm", false, true, "k", 0, 128 + SIGKILL},
      {"SIGTERM under the supervisor", true, true, "", SIGTERM, 128 + SIGTERM},
  };
  for (const auto& way : kWays) {
    SCOPED_TRACE(way.name);
    bool supervised = way.supervised;
    auto pty = PtyScreen::startFunction([supervised] { return watchedRun(supervised); },
                                        {.kitty = way.kitty});
    ASSERT_TRUE(isUp(*pty)) << pty->dump();
    if (way.signal)
      pty->signal(way.signal);
    else
      pty->send(way.keys);
    EXPECT_EQ(pty->waitForExit(), way.exitCode) << pty->dump();
    EXPECT_TRUE(pty->restored()) << "kitty flags " << pty->kittyFlagsPushed()
                                 << ", modifyOtherKeys " << pty->modifyOtherKeys();
    EXPECT_NE(pty->screen().find("termios restored"), 0) << pty->dump();
    // The last words to the terminal: leave the alternate screen, keyboard protocol off.
    const std::string& out = pty->output();
    EXPECT_TRUE(switchedOffLast(out, "\x1b[?1049l", "\x1b[?1049h"));
    if (way.kitty)
      EXPECT_TRUE(switchedOffLast(out, "\x1b[<u", "\x1b[>27u"));
    else
      EXPECT_TRUE(switchedOffLast(out, "\x1b[>4m", "\x1b[>4;1m"));
  }
}

}  // namespace
}  // namespace kt7::e2e

namespace kt7::e2e {
namespace {

TEST(TerminalSession, ReadsKeysWithoutDrawingWhenOutputIsNoTerminal) {
  auto pty = PtyScreen::startFunction(keysOnlyProgram);
  // Asked how to read Shift, the terminal switches modifyOtherKeys on; then a key can come.
  ASSERT_TRUE(pty->waitUntil([&] { return pty->modifyOtherKeys() == 1; })) << pty->output();
  pty->send("x");
  EXPECT_EQ(pty->waitForExit(), 'x');
  EXPECT_EQ(pty->output().find("\x1b[?1049h"), std::string::npos);
  EXPECT_EQ(pty->screen().find("not for the terminal"), 0);
  EXPECT_TRUE(pty->restored());
}

}  // namespace
}  // namespace kt7::e2e
