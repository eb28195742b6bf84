#include "platform/terminal/terminal_speaker.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <string>

namespace kt7::platform {
namespace {

struct TerminalSpeakerTest : ::testing::Test {
  int fds[2] = {-1, -1};
  void SetUp() override { ASSERT_EQ(pipe2(fds, O_NONBLOCK), 0); }
  void TearDown() override {
    close(fds[0]);
    close(fds[1]);
  }
  std::string written() {
    char buffer[16];
    ssize_t n = read(fds[0], buffer, sizeof buffer);
    return n > 0 ? std::string(buffer, static_cast<std::size_t>(n)) : std::string();
  }
};

// Away from the Linux console the tone is the bell, rung when the tone starts.
TEST_F(TerminalSpeakerTest, RingsWhenTheToneStarts) {
  TerminalSpeaker speaker(fds[1], false, std::nullopt);
  speaker.tone(true);
  EXPECT_EQ(written(), "\a");
  speaker.tone(false);
  EXPECT_EQ(written(), "");
}

TEST_F(TerminalSpeakerTest, KT7BeepOffSilencesIt) {
  TerminalSpeaker speaker(fds[1], false, std::string("off"));
  speaker.tone(true);
  speaker.tone(false);
  EXPECT_EQ(written(), "");
}

// A console that refuses the tone (not ours) still gets the bell.
TEST_F(TerminalSpeakerTest, FallsBackToTheBellWhenTheConsoleRefusesTheTone) {
  TerminalSpeaker speaker(fds[1], true, std::string("on"));
  speaker.tone(true);
  EXPECT_EQ(written(), "\a");
}

}  // namespace
}  // namespace kt7::platform
