/*
 * Plays scripted keyboard input into a real terminal backend through a pipe and checks the shift
 * flags and key codes that a program reads from the console. Most of the behaviour sits in one
 * table: a case picks a shift mode and lists steps, and a single test runs them in order against a
 * new backend. The looks at shift and keys are part of the script, since a look can change what
 * the next one sees. Separate tests cover the mode names, a closed keyboard and Ctrl+C under the
 * kitty protocol.
 */
#include "platform/terminal/shift_tracking.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <csignal>
#include <optional>
#include <string>
#include <vector>

#include "platform/signals.h"
#include "platform/terminal/terminal_backend.h"
#include "platform/unwind.h"
#include "testing/termination_reset.h"

namespace kt7::platform {
namespace {

// The terminal backend with a pipe for a keyboard, a time that moves only when the test says,
// and the Linux console's shift state as a variable.
struct Keyboard {
  int pipeFds[2] = {-1, -1};
  std::int64_t now = 0;
  // Stays empty until a Kernel step sets it. The Linux F12 case has no such step and expects flags
  // of 0, so an empty state has to read as no Shift.
  std::optional<std::uint8_t> kernelShift;
  // Declared before the console built on it, so that the console is destroyed first.
  std::unique_ptr<TerminalBackend> backend;
  std::unique_ptr<Console> console;

  explicit Keyboard(ShiftMode mode) {
    if (pipe(pipeFds) != 0) ADD_FAILURE() << "no pipe";
    TerminalBackend::Setup setup;
    setup.keyboardFd = pipeFds[0];
    setup.mode = mode;
    // Both callbacks read this object's fields through a captured pointer, so a test changes the
    // shift state or the time by plain assignment. That needs the object to stay at its address;
    // its destructor and unique_ptr members already rule out copying and moving.
    setup.linuxShift = [this] { return kernelShift; };
    setup.now = [this] { return now; };
    backend = std::make_unique<TerminalBackend>(std::move(setup));
    console = std::make_unique<Console>(*backend);
  }
  ~Keyboard() {
    close(pipeFds[0]);
    close(pipeFds[1]);
  }
  void type(const std::string& bytes) {
    if (write(pipeFds[1], bytes.data(), bytes.size()) != static_cast<ssize_t>(bytes.size()))
      ADD_FAILURE() << "short write";
    // The pipe is written in full before this one pump, so a string with several keys, such as
    // "x\x1b[13;2uy", arrives together and tests their order.
    backend->pump(*console);
  }
};

// One thing the operator or the program does, and what the program sees.
struct Step {
  // The first three change the world outside the program; the See steps are the program's own
  // calls. Removing a SeeShift can break a later SeeKey, because seeing Shift is what lets a
  // held-back Enter through.
  enum Op { Type, Kernel, Later, SeeShift, SeeKey, SeeNoKey } op;
  std::string bytes;  // Type
  int value = 0;      // Kernel: the kernel's shift byte; Later: ms; SeeShift / SeeKey: expected
};
Step type(std::string bytes) {
  return {Step::Type, std::move(bytes), 0};
}
Step kernel(int state) {
  return {Step::Kernel, "", state};
}
Step later(int ms) {
  return {Step::Later, "", ms};
}
Step seeShift(int flags) {
  return {Step::SeeShift, "", flags};
}  // the program reads the flags
Step seeKey(int code) {
  return {Step::SeeKey, "", code};
}  // the program takes a key
Step seeNoKey() {
  return {Step::SeeNoKey, "", 0};
}

struct ShiftCase {
  const char* name;
  ShiftMode mode;
  std::vector<Step> steps;
};

// Form: key code; modifiers:event, where modifiers are 1 plus a bit mask (Shift is 1, so 2 means
// Shift) and event 3 is a release. The left release carries 1, no Shift remaining; the right
// release carries 2, because its case still holds the left key. These strings must stay above the
// table, which copies them during initialisation in order of definition.
const std::string kLeftDown = "\x1b[57441;2u";
const std::string kLeftUp = "\x1b[57441;1:3u";
const std::string kRightDown = "\x1b[57447;2u";
const std::string kRightUp = "\x1b[57447;2:3u";
const std::string kF12 = "\x1b[24~";

// In the Linux cases 0x10 marks the left key and 0x20 the right: 0x11 gives left, 0x21 right, 0x31
// both, and 0x01 with neither side bit counts as left. The held-back Enter that nobody looks at
// Shift for is still absent after 100 ms and must be there by 300 ms, as the two waits add up.
const ShiftCase kCases[] = {
    // The kitty protocol reports Shift's own press and release.
    {"kitty: Shift pressed and released",
     ShiftMode::kKitty,
     {type(kLeftDown), seeShift(kLeftShift), seeNoKey(), type(kLeftUp), seeShift(0)}},
    {"kitty: Shift+Enter with Shift's own events",
     ShiftMode::kKitty,
     {type(kLeftDown), seeShift(kLeftShift), type("\x1b[13;2u"), seeKey(0x1C0D),
      seeShift(kLeftShift), type("\x1b[13;2:3u"), seeNoKey(), type(kLeftUp), seeShift(0)}},
    {"kitty: left held while right is pressed and released",
     ShiftMode::kKitty,
     {type(kLeftDown), seeShift(kLeftShift), type(kRightDown), seeShift(kLeftShift | kRightShift),
      type(kRightUp), seeShift(kLeftShift), type(kLeftUp), seeShift(0)}},
    {"kitty: Shift repeats keep it down",
     ShiftMode::kKitty,
     {type(kLeftDown), type("\x1b[57441;2:2u"), seeShift(kLeftShift), seeNoKey()}},
    {"kitty: Shift then a letter",
     ShiftMode::kKitty,
     {type(kLeftDown), type("\x1b[97;2;65u"), seeShift(kLeftShift), seeKey(0x1E41), type(kLeftUp),
      seeShift(0)}},
    {"kitty: other releases are dropped, repeats are keys",
     ShiftMode::kKitty,
     {type("\x1b[97u\x1b[97;1:2u\x1b[97;1:3u"), seeKey(0x1E61), seeKey(0x1E61), seeNoKey()}},
    {"kitty: a key without Shift ends a Shift whose release was lost",
     ShiftMode::kKitty,
     {type(kLeftDown), seeShift(kLeftShift), type("\x1b[98u"), seeKey(0x3062), seeShift(0)}},
    {"kitty: Shift+Enter without Shift's own event is held back until Shift is seen",
     ShiftMode::kKitty,
     {type("\x1b[13;2u"), seeNoKey(), seeShift(kLeftShift), seeKey(0x1C0D), seeShift(0)}},
    {"kitty: F12 is only F12", ShiftMode::kKitty, {type(kF12), seeKey(0x8600), seeShift(0)}},

    // modifyOtherKeys: Shift+Enter is one sequence, F12 stands in for holding Shift.
    {"F12: F12 holds Shift until F12",
     ShiftMode::kModifyOtherKeys,
     {type(kF12), seeNoKey(), seeShift(kLeftShift), type("\x1b[A"), seeKey(0x4800),
      seeShift(kLeftShift), type(kF12), seeShift(0), seeNoKey()}},
    {"F12: Esc ends it and is not delivered",
     ShiftMode::kModifyOtherKeys,
     {type(kF12), seeShift(kLeftShift), type("\x1b"), later(60), seeShift(0), seeNoKey(),
      type("\x1b"), later(60), seeKey(0x011B)}},
    {"F12: Enter while F12 holds Shift",
     ShiftMode::kModifyOtherKeys,
     {type(kF12), seeShift(kLeftShift), type("\r"), seeKey(0x1C0D), seeShift(kLeftShift)}},
    {"F12: Shift+Enter as CSI 27;2;13~ is held back until Shift is seen",
     ShiftMode::kModifyOtherKeys,
     {type("\x1b[27;2;13~"), seeNoKey(), seeNoKey(), seeShift(kLeftShift), seeKey(0x1C0D),
      seeShift(0), seeNoKey()}},
    {"F12: Shift+Enter as CSI 13;2u, with keys behind it",
     ShiftMode::kModifyOtherKeys,
     {type("x\x1b[13;2uy"), seeKey(0x2D78), seeNoKey(), seeShift(kLeftShift), seeKey(0x1C0D),
      seeShift(0), seeKey(0x1579)}},
    {"F12: a held-back Enter reaches a program that never looks at Shift",
     ShiftMode::kModifyOtherKeys,
     {type("\x1b[27;2;13~"), seeNoKey(), later(100), seeNoKey(), later(200), seeKey(0x1C0D)}},
    {"F12: Shift then a letter is just the capital",
     ShiftMode::kModifyOtherKeys,
     {type("A"), seeShift(0), seeKey(0x1E41)}},

    // The Linux console: the kernel's shift state, polled.
    {"Linux: Shift pressed and released",
     ShiftMode::kLinuxConsole,
     {kernel(0x01), seeShift(kLeftShift), kernel(0x00), seeShift(0)}},
    {"Linux: left held while right is pressed and released",
     ShiftMode::kLinuxConsole,
     {kernel(0x11), seeShift(kLeftShift), kernel(0x31), seeShift(kLeftShift | kRightShift),
      kernel(0x11), seeShift(kLeftShift), kernel(0x00), seeShift(0)}},
    {"Linux: Shift+Enter",
     ShiftMode::kLinuxConsole,
     {kernel(0x21), seeShift(kRightShift), type("\r"), seeKey(0x1C0D), seeShift(kRightShift)}},
    {"Linux: Shift then a letter",
     ShiftMode::kLinuxConsole,
     {kernel(0x11), type("A"), seeShift(kLeftShift), seeKey(0x1E41), kernel(0), seeShift(0)}},
    {"Linux: Shift+Tab gets its own code",
     ShiftMode::kLinuxConsole,
     {kernel(0x01), type("\t"), seeKey(0x0F00), kernel(0), type("\t"), seeKey(0x0F09)}},
    {"Linux: F12 is only F12", ShiftMode::kLinuxConsole, {type(kF12), seeKey(0x8600), seeShift(0)}},
};

TEST(ShiftTracking, GivesTheProgramThePcsShiftFlags) {
  for (const ShiftCase& c : kCases) {
    SCOPED_TRACE(c.name);
    // A new backend for each case, so no held Shift, waiting key or elapsed time leaks into the
    // next.
    Keyboard keyboard(c.mode);
    Console& console = *keyboard.console;
    for (std::size_t i = 0; i < c.steps.size(); ++i) {
      SCOPED_TRACE("step " + std::to_string(i + 1));
      const Step& step = c.steps[i];
      switch (step.op) {
        case Step::Type:
          keyboard.type(step.bytes);
          break;
        case Step::Kernel:
          keyboard.kernelShift = static_cast<std::uint8_t>(step.value);
          break;
        case Step::Later:
          // Milliseconds to nanoseconds in 64 bits: later(60) adds 60'000'000. The pump afterwards
          // lets the backend notice the time; a lone Esc becomes a key only this way, as it could
          // also be the start of a sequence.
          keyboard.now += step.value * std::int64_t{1'000'000};
          keyboard.backend->pump(console);
          break;
        case Step::SeeShift:
          EXPECT_EQ(console.shiftState(), step.value);
          break;
        case Step::SeeKey:
          // ASSERT, because readKey without a ready key would wait. A failure here leaves the
          // whole test, so the remaining cases do not run.
          ASSERT_TRUE(console.keyReady());
          EXPECT_EQ(console.readKey(), step.value);
          break;
        case Step::SeeNoKey:
          EXPECT_FALSE(console.keyReady());
          break;
      }
    }
  }
}

TEST(ShiftTracking, NamesEachModeForTheHelpText) {
  EXPECT_NE(std::string(shiftModeName(ShiftMode::kKitty)).find("kitty"), std::string::npos);
  EXPECT_NE(std::string(shiftModeName(ShiftMode::kLinuxConsole)).find("Linux console"),
            std::string::npos);
  EXPECT_NE(std::string(shiftModeName(ShiftMode::kModifyOtherKeys)).find("F12"), std::string::npos);
}

// A wait on a keyboard that has closed (the terminal hung up) can never be answered.
TEST(TerminalBackend, ClosedKeyboardEndsTheWait) {
  Keyboard keyboard(ShiftMode::kModifyOtherKeys);
  keyboard.type("a");
  close(keyboard.pipeFds[1]);
  // Keeps the destructor from closing this number a second time, when it might belong to another
  // descriptor.
  keyboard.pipeFds[1] = -1;
  // The key that arrived before the hang-up is still delivered; only the next read, with nothing
  // left, throws.
  EXPECT_EQ(keyboard.console->readKey(), 0x1E61);
  EXPECT_THROW(keyboard.console->readKey(), InputExhausted);
}

// Under the kitty protocol the terminal does not turn Ctrl+C into SIGINT; the backend does.
TEST(TerminalBackend, KittyCtrlCEndsTheRunAsSigint) {
  TerminationSignals signals;
  Keyboard keyboard(ShiftMode::kKitty);
  try {
    // 99 is 'c' and 5 is 1 plus 4 for Ctrl. The exception comes out of the pump inside type, so
    // the next line is reached only if none was thrown.
    keyboard.type("\x1b[99;5u");
    ADD_FAILURE() << "no Terminated";
  } catch (const Terminated& t) {
    EXPECT_EQ(t.signal, SIGINT);
  }
  // The noted termination would otherwise carry over into later tests in the same process.
  forgetTerminationForTests();
}

}  // namespace
}  // namespace kt7::platform
