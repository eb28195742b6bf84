#include "platform/terminal/keyboard_probe.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <string>

namespace kt7::platform {
namespace {

// The terminal's answers are in the keyboard pipe before the probe asks: nothing waits.
struct Probe : ::testing::Test {
  int keyboard[2] = {-1, -1};
  int screen[2] = {-1, -1};
  void SetUp() override {
    ASSERT_EQ(pipe(keyboard), 0);
    ASSERT_EQ(pipe2(screen, O_NONBLOCK), 0);
  }
  void TearDown() override {
    for (int fd : {keyboard[0], keyboard[1], screen[0], screen[1]}) close(fd);
  }
  KeyboardProbe probe(const std::string& answers, bool linuxConsole = false) {
    if (write(keyboard[1], answers.data(), answers.size()) != static_cast<ssize_t>(answers.size()))
      ADD_FAILURE() << "short write";
    return probeKeyboard(keyboard[0], screen[1], linuxConsole, 0);
  }
  std::string asked() {
    char buffer[64];
    ssize_t n = read(screen[0], buffer, sizeof buffer);
    return n > 0 ? std::string(buffer, static_cast<std::size_t>(n)) : std::string();
  }
};

TEST_F(Probe, KittyAnswerBeforeTheDeviceAttributesMeansKitty) {
  KeyboardProbe result = probe("\x1b[?0u\x1b[?62;22c");
  EXPECT_EQ(result.mode, ShiftMode::kKitty);
  EXPECT_EQ(asked(), "\x1b[?u\x1b[c");
}

TEST_F(Probe, DeviceAttributesAloneMeanModifyOtherKeys) {
  EXPECT_EQ(probe("\x1b[?1;2c").mode, ShiftMode::kModifyOtherKeys);
}

TEST_F(Probe, NoAnswerInTimeMeansModifyOtherKeys) {
  EXPECT_EQ(probe("").mode, ShiftMode::kModifyOtherKeys);
}

// Keys typed while the terminal was asked are kept, also a sequence cut off in the middle.
TEST_F(Probe, KeepsKeysTypedMeanwhile) {
  KeyboardProbe result = probe("a\x1b[?0u\x1b[?62c\x1b[1");
  ASSERT_EQ(result.early.size(), 1u);
  EXPECT_EQ(result.early[0].code, 0x1E61);
  result.parser.feed("5~");
  ASSERT_TRUE(result.parser.hasEvent());
  EXPECT_EQ(result.parser.takeEvent().code, 0x3F00);
}

// The Linux console is known by its shift state; it is not asked anything.
TEST_F(Probe, LinuxConsoleIsNotAsked) {
  EXPECT_EQ(probe("", true).mode, ShiftMode::kLinuxConsole);
  EXPECT_EQ(asked(), "");
}

}  // namespace
}  // namespace kt7::platform
