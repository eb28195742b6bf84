#pragma once
// End-to-end tests on a real pseudo-terminal: a command (or a function in a forked child) runs
// with a pseudo-terminal of 80 x 25 as its standard input, output and error; what it writes is
// shown on an in-memory terminal screen, read back cell by cell with colours. The test types
// keys as bytes and waits — bounded, in real time — until the screen shows what it expects.
//
//   auto pty = PtyScreen::start({KT7_BINARY, "--sim"}, {.env = {"KT7_BEEP=off"}});
//   ASSERT_TRUE(pty->waitForText(2, 3, "1. ROM_TYPE_SELECT")) << pty->dump();
//   EXPECT_EQ(pty->cell(2, 3).pcAttr(), 0x70);
//   pty->send(keys::kDown);
//   pty->send("Q\r");
//   EXPECT_EQ(pty->waitForExit(), 0);
//   EXPECT_TRUE(pty->restored());
#include <sys/types.h>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "e2e/vterm_screen.h"

namespace kt7::e2e {

using std::chrono::milliseconds;
// Far above what any screen of the program needs to appear, also on a loaded two-core machine
// beside a second copy of the suite: a wait ends as soon as its screen is there.
inline constexpr milliseconds kDefaultTimeout{60'000};

struct PtyOptions {
  int rows = 25;
  int columns = 80;
  // Answer the kitty keyboard query as a terminal that speaks the protocol; without it the
  // terminal answers only its device attributes, as xterm does.
  bool kitty = false;
  // NAME=value entries set in the child's environment (TERM is xterm-256color unless given).
  std::vector<std::string> env = {};
};

class PtyScreen {
 public:
  // Runs argv (argv[0] a path) in a new pseudo-terminal.
  static std::unique_ptr<PtyScreen> start(const std::vector<std::string>& argv,
                                          const PtyOptions& options = {});
  // Runs `body` in a forked child on a new pseudo-terminal; its result is the exit code.
  static std::unique_ptr<PtyScreen> startFunction(const std::function<int()>& body,
                                                  const PtyOptions& options = {});
  ~PtyScreen();  // a child still running is killed
  PtyScreen(const PtyScreen&) = delete;
  PtyScreen& operator=(const PtyScreen&) = delete;

  // Types bytes on the terminal's keyboard.
  void send(std::string_view bytes);
  // Waits until `text` shows at (row, col), until `text` shows anywhere, until `done` holds.
  bool waitForText(int row, int col, std::string_view text, milliseconds timeout = kDefaultTimeout);
  bool waitForTextAnywhere(std::string_view text, milliseconds timeout = kDefaultTimeout);
  bool waitUntil(const std::function<bool()>& done, milliseconds timeout = kDefaultTimeout);
  // Waits for the child to end: its exit code, 128 + signal when killed; nothing on time-out.
  std::optional<int> waitForExit(milliseconds timeout = kDefaultTimeout);
  // The child, once ended, was killed by a signal (rather than exiting with 128 + n).
  bool endedBySignal() const { return endedBySignal_; }
  // Takes in whatever output has arrived, without waiting.
  void update();

  // Sends `sig` to the child's process group (the child and whatever it started).
  void signal(int sig);
  // Changes the window size, as a person dragging the window would (the child gets SIGWINCH).
  void resize(int rows, int columns);
  pid_t pid() const { return pid_; }

  // The screen as it stands now (rows and columns counted from 1).
  const VtermScreen& screen() const { return screen_; }
  ScreenCell cell(int row, int col) const { return screen_.cell(row, col); }
  std::string text(int row, int col, int count) const { return screen_.text(row, col, count); }
  std::string rowText(int row) const { return screen_.rowText(row); }
  std::string dump() const { return screen_.dump(); }

  // Everything the child has written.
  const std::string& output() const { return output_; }
  // The keyboard modes the child has left on: kitty flags pushed and not popped, and the
  // modifyOtherKeys level.
  int kittyFlagsPushed() const { return static_cast<int>(kittyStack_.size()); }
  int modifyOtherKeys() const { return modifyOtherKeys_; }
  // The terminal is as the child found it: main screen, cursor shown, no keyboard protocol on.
  bool restored() const;

 private:
  PtyScreen(int master, pid_t pid, const PtyOptions& options);
  static std::unique_ptr<PtyScreen> spawn(const std::function<void()>& child,
                                          const PtyOptions& options);
  bool pump(int timeoutMs);
  void consume(std::string_view bytes);
  void trackSequence(char leader, const std::string& params, char final);
  bool reap(int options);

  int master_;
  pid_t pid_;
  PtyOptions options_;
  VtermScreen screen_;
  std::string output_;
  std::optional<int> exitStatus_;
  bool endedBySignal_ = false;
  // A small scanner of CSI sequences, for the keyboard modes libvterm does not know.
  int scanState_ = 0;
  std::string scanParams_;
  std::vector<int> kittyStack_;
  int modifyOtherKeys_ = 0;
};

// Key presses as xterm sends them (modifyOtherKeys on), and as kitty does with flags 27.
namespace keys {
inline constexpr std::string_view kEnter = "\r";
inline constexpr std::string_view kEsc = "\x1b";
inline constexpr std::string_view kTab = "\t";
inline constexpr std::string_view kShiftTab = "\x1b[Z";
inline constexpr std::string_view kBackspace = "\x7f";
inline constexpr std::string_view kUp = "\x1b[A";
inline constexpr std::string_view kDown = "\x1b[B";
inline constexpr std::string_view kRight = "\x1b[C";
inline constexpr std::string_view kLeft = "\x1b[D";
inline constexpr std::string_view kHome = "\x1b[H";
inline constexpr std::string_view kEnd = "\x1b[F";
inline constexpr std::string_view kPgUp = "\x1b[5~";
inline constexpr std::string_view kPgDn = "\x1b[6~";
inline constexpr std::string_view kF1 = "\x1bOP";
inline constexpr std::string_view kF2 = "\x1bOQ";
inline constexpr std::string_view kF3 = "\x1bOR";
inline constexpr std::string_view kF4 = "\x1bOS";
inline constexpr std::string_view kF5 = "\x1b[15~";
inline constexpr std::string_view kF6 = "\x1b[17~";
inline constexpr std::string_view kF7 = "\x1b[18~";
inline constexpr std::string_view kF8 = "\x1b[19~";
inline constexpr std::string_view kF9 = "\x1b[20~";
inline constexpr std::string_view kF10 = "\x1b[21~";
inline constexpr std::string_view kF12 = "\x1b[24~";  // stands in for holding Shift
inline constexpr std::string_view kShiftEnter = "\x1b[27;2;13~";
namespace kitty {
inline constexpr std::string_view kLeftShiftDown = "\x1b[57441;2u";
inline constexpr std::string_view kLeftShiftUp = "\x1b[57441;1:3u";
inline constexpr std::string_view kRightShiftDown = "\x1b[57447;2u";
inline constexpr std::string_view kRightShiftUp = "\x1b[57447;1:3u";
inline constexpr std::string_view kEnter = "\x1b[13u";
inline constexpr std::string_view kShiftEnter = "\x1b[13;2u";
inline constexpr std::string_view kEsc = "\x1b[27u";
// A character key as kitty reports it with its text (a lower-case letter or a digit).
std::string character(char c);
}  // namespace kitty
}  // namespace keys

}  // namespace kt7::e2e
