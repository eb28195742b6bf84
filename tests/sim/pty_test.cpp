// The firmware on a real pseudo-terminal pair, reached through the program's termios backend.
// These run in real time, each wait bounded.
#include "sim/pty_server.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <future>
#include <string>
#include <thread>

#include "harness/sim_process.h"
#include "platform/termios_line.h"

namespace kt7::sim {
namespace {

using Clock = std::chrono::steady_clock;
constexpr auto kPatience = std::chrono::seconds(3);

// Sends a line and reads one reply line, giving up after kPatience.
std::string exchange(platform::SerialLine& line, const std::string& text) {
  for (char c : text + "\r") {
    auto end = Clock::now() + kPatience;
    while (!line.transmitHoldingEmpty() && Clock::now() < end) std::this_thread::yield();
    line.transmit(static_cast<std::uint8_t>(c));
  }
  std::string got;
  auto end = Clock::now() + kPatience;
  while (got.find('\r') == std::string::npos && Clock::now() < end) {
    std::uint8_t buffer[64];
    int n = line.receive(buffer, sizeof buffer);
    if (n == 0) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    got.append(reinterpret_cast<const char*>(buffer), static_cast<std::size_t>(n));
  }
  return got;
}

TEST(PtyServer, GreetsThroughTheTermiosBackend) {
  SimOptions options;
  std::string error;
  auto server = PtyServer::open(options, {}, error);
  ASSERT_TRUE(server) << error;
  std::atomic<bool> stop{false};
  auto serving = std::async(std::launch::async, [&] { server->serve(stop); });
  // On an early return the flag goes up before the future waits for the server.
  struct StopOnExit {
    std::atomic<bool>& flag;
    ~StopOnExit() { flag = true; }
  } stopOnExit{stop};
  {
    auto line = platform::TermiosLine::openDevice(server->slavePath(), error);
    ASSERT_TRUE(line) << error;
    line->open(12);
    EXPECT_TRUE(line->carrierDetect());
    EXPECT_EQ(exchange(*line, "\x05"), "\x06\r");
    EXPECT_EQ(exchange(*line, "S"), "S070031\r");
    line->close();
  }
  // Closing the device ends the service; the stop flag is only the test's way out.
  bool ended = serving.wait_for(kPatience) == std::future_status::ready;
  stop = true;
  serving.wait();
  EXPECT_TRUE(ended) << "the server did not see the device closing";
  EXPECT_EQ(server->log().commands(), (std::vector<std::string>{"\x05", "S"}));
}

// The tool itself: prints the device, serves it, ends when the device is closed.
TEST(Kt7SimTool, ServesAPseudoTerminal) {
  test::SimProcess sim({"fw=38"});
  ASSERT_FALSE(sim.device().empty());
  std::string error;
  {
    auto line = platform::TermiosLine::openDevice(sim.device(), error);
    ASSERT_TRUE(line) << error;
    line->open(12);
    EXPECT_EQ(exchange(*line, "\x05"), "\x06\r");
    EXPECT_EQ(exchange(*line, "@v"), "\x26\r");
  }
  EXPECT_EQ(sim.waitForExit(kPatience), 0) << "kt7-sim kept running after the device was closed";
}

}  // namespace
}  // namespace kt7::sim
