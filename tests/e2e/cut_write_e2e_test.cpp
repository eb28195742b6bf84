// A write that a signal cuts short leaves nothing but the image's bytes in the chip: the built
// kt7, headless, against kt7-sim on a pseudo-terminal in real time. kt7 ends the data with a
// break. Through kt7-sim's break socket (KT7_SIM_BREAK) the break arrives and the shutdown
// follows as usual; a restarted write and verify then succeed. Without it the pseudo-terminal
// carries no break and the programmer never learns that the data have ended: kt7 sends nothing
// more (the shutdown's "@n" and "X1Ff" would be programmed as data) and tells the operator to
// switch the programmer off and on.
#include <gtest/gtest.h>
#include <signal.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "e2e/headless_kt7.h"
#include "e2e/image_bytes.h"
#include "e2e/kt7_on_terminal.h"
#include "harness/sim_process.h"

namespace kt7::e2e {
namespace {

using std::chrono::milliseconds;

TEST(CutWrite, LeavesOnlyTheImagesBytesInTheChip) {
  struct Case {
    int signal;
    milliseconds after;  // from the write's command on
    bool channel;        // kt7-sim's break socket
  };
  const Case cases[] = {
      {SIGTERM, milliseconds(200), false}, {SIGINT, milliseconds(900), false},
      {SIGHUP, milliseconds(1600), false}, {SIGTERM, milliseconds(700), true},
      {SIGINT, milliseconds(1300), true},  {SIGHUP, milliseconds(300), true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(strsignal(c.signal)) + " after " + std::to_string(c.after.count()) +
                 " ms" + (c.channel ? ", breaks carried" : ""));
    TempDir tmp;
    const std::string socket = tmp.path + "/break";
    std::vector<std::string> env;
    if (c.channel) {
      // kt7-sim takes it from its environment, kt7 from its own.
      setenv("KT7_SIM_BREAK", socket.c_str(), 1);
      env.push_back("KT7_SIM_BREAK=" + socket);
    }
    const std::vector<char> image = randomBytes(0x8000, 11);
    const std::string imageFile = tmp.path + "/image.bin", chipFile = tmp.path + "/chip.bin";
    std::ofstream(imageFile, std::ios::binary).write(image.data(), std::ssize(image));
    // 100 us a byte: a write of over three seconds.
    test::SimProcess sim({"chip=D27C256", "prog=100", "out=" + chipFile}, true);
    unsetenv("KT7_SIM_BREAK");
    ASSERT_TRUE(sim.device().starts_with("/dev/")) << sim.device();
    env.push_back("KT7_COM1=" + sim.device());
    std::optional<HeadlessKt7> kt7(
        std::in_place, tmp, env, std::vector<std::string>{"T=D27C256", "L=" + imageFile, "W", "Q"});
    ASSERT_TRUE(sim.waitForCommand("W", milliseconds(60'000))) << kt7->err();
    std::this_thread::sleep_for(c.after);
    kt7->signal(c.signal);
    const std::optional<int> code = kt7->waitForExit(milliseconds(60'000));
    ASSERT_TRUE(code) << "the run did not end: " << kt7->err();
    EXPECT_EQ(*code, 128 + c.signal) << kt7->err();
    const bool told = kt7->err().find("switch the programmer off and on") != std::string::npos;
    EXPECT_EQ(told, !c.channel) << kt7->err();
    if (c.channel) {
      // The break reached the programmer: the shutdown's lines are commands, not data.
      EXPECT_TRUE(sim.waitForCommand("X1Ff", milliseconds(10'000)));
      // A restarted write and its verify succeed over what the cut one left.
      kt7.emplace(tmp, env, std::vector<std::string>{"T=D27C256", "L=" + imageFile, "W", "V", "Q"});
      const std::optional<int> again = kt7->waitForExit(milliseconds(120'000));
      ASSERT_TRUE(again) << "the restart did not end: " << kt7->err();
      EXPECT_EQ(*again, 0) << kt7->err();
    } else {
      // Nothing reached the programmer after the signal: no command line at all.
      EXPECT_FALSE(sim.waitForCommand("", milliseconds(500)));
    }
    sim.signal(SIGTERM);
    EXPECT_EQ(sim.waitForExit(std::chrono::seconds(10)), 0);
    const std::vector<char> chip = fileBytes(chipFile);
    ASSERT_EQ(chip.size(), image.size());
    std::size_t written = 0, stray = 0;
    for (std::size_t i = 0; i < chip.size(); ++i) {
      if (chip[i] == image[i])
        ++written;
      else if (static_cast<std::uint8_t>(chip[i]) != 0xFF)
        ++stray;
    }
    EXPECT_EQ(stray, 0u) << "bytes that are neither the image's nor blank";
    EXPECT_GT(written, 0u);
  }
}

}  // namespace
}  // namespace kt7::e2e
