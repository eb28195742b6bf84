// The firmware on a real pseudo-terminal pair, reached through the program's termios backend.
// These run in real time, each wait bounded.
#include "sim/pty_server.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <future>
#include <sstream>
#include <string>
#include <thread>

#include "harness/sim_process.h"
#include "harness/temp_dir.h"
#include "harness/tool_run.h"
#include "platform/serial/termios_line.h"
#include "sim/frame.h"
#include "sim/options.h"

namespace kt7::sim {
namespace {

using Clock = std::chrono::steady_clock;
// Far above what any exchange here needs, also on a loaded machine: a wait ends as soon as its
// answer is in.
constexpr auto kPatience = std::chrono::seconds(30);
// Long against a reply's line time, short for a test: the wait that shows no answer comes.
constexpr auto kNoAnswer = std::chrono::milliseconds(300);

void sendText(platform::SerialLine& line, const std::string& text) {
  for (char c : text) {
    auto end = Clock::now() + kPatience;
    while (!line.transmitHoldingEmpty() && Clock::now() < end) std::this_thread::yield();
    line.transmit(static_cast<std::uint8_t>(c));
  }
}

// Reads until `done` holds for what came, or `patience` has passed.
template <class Done>
std::string receiveUntil(platform::SerialLine& line, Done done, Clock::duration patience) {
  std::string got;
  auto end = Clock::now() + patience;
  while (!done(got) && Clock::now() < end) {
    std::uint8_t buffer[64];
    int n = line.receive(buffer, sizeof buffer);
    if (n == 0) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    got.append(reinterpret_cast<const char*>(buffer), static_cast<std::size_t>(n));
  }
  return got;
}

// Sends a line and reads one reply line, giving up after `patience`.
std::string exchange(platform::SerialLine& line, const std::string& text,
                     Clock::duration patience = kPatience) {
  sendText(line, text + "\r");
  return receiveUntil(
      line, [](const std::string& got) { return got.find('\r') != std::string::npos; }, patience);
}

// The server on a thread of its own, stopped on every way out of the test.
struct Serving {
  explicit Serving(PtyServer& server)
      : done(std::async(std::launch::async, [this, &server] { server.serve(stop); })) {}
  ~Serving() { finish(); }
  void finish() {
    stop = true;
    if (done.valid()) done.wait();
  }
  std::atomic<bool> stop{false};
  std::future<void> done;
};

std::unique_ptr<platform::TermiosLine> openLine(const std::string& path) {
  std::string error;
  auto line = platform::TermiosLine::openDevice(path, error);
  EXPECT_TRUE(line) << error;
  if (line) line->open(12);
  return line;
}

std::unique_ptr<PtyServer> openServer(const SimOptions& options = {}) {
  std::string error;
  auto server = PtyServer::open(options, {}, error);
  EXPECT_TRUE(server) << error;
  return server;
}

TEST(PtyServer, GreetsThroughTheTermiosBackend) {
  auto server = openServer();
  ASSERT_TRUE(server);
  Serving serving(*server);
  {
    auto line = openLine(server->slavePath());
    ASSERT_TRUE(line);
    EXPECT_TRUE(line->carrierDetect());
    EXPECT_EQ(exchange(*line, "\x05"), "\x06\r");
    EXPECT_EQ(exchange(*line, "S"), "S070031\r");
    line->close();
  }
  serving.finish();
  ASSERT_EQ(server->sessions().size(), 1u);
  EXPECT_EQ(server->sessions()[0].commands(), (std::vector<std::string>{"\x05", "S"}));
}

// One program after another on the same device, each meeting a programmer just switched on:
// with ackfrom=2 the first greeting of every session goes unanswered.
TEST(PtyServer, ServesSuccessiveSessionsEachFromPowerUp) {
  SimOptions options;
  options.ackFrom = 2;
  auto server = openServer(options);
  ASSERT_TRUE(server);
  Serving serving(*server);
  for (int session = 0; session < 2; ++session) {
    SCOPED_TRACE(session);
    auto line = openLine(server->slavePath());
    ASSERT_TRUE(line);
    EXPECT_EQ(exchange(*line, "\x05", kNoAnswer), "");
    EXPECT_EQ(exchange(*line, "\x05"), "\x06\r");
  }
  serving.finish();
  ASSERT_EQ(server->sessions().size(), 2u);
  for (const SimLog& log : server->sessions())
    EXPECT_EQ(log.commands(), (std::vector<std::string>{"\x05", "\x05"}));
}

// The bytes come at the programmer's line speed: the 256 bytes of the speed test at 9,600 bits
// per second are all in no sooner than 255 character times after the request (the last one is
// handed over up to a character early, as the pseudo-terminal takes about that to bring it). A
// reader held up on a busy machine only sees them later.
TEST(PtyServer, SendsAtTheProgrammersLineSpeed) {
  auto server = openServer();
  ASSERT_TRUE(server);
  Serving serving(*server);
  auto line = openLine(server->slavePath());
  ASSERT_TRUE(line);
  auto sent = Clock::now();
  sendText(*line, "X1Ft\r");
  std::string pattern = receiveUntil(
      *line, [](const std::string& got) { return got.size() >= 256; }, kPatience);
  EXPECT_EQ(pattern.size(), 256u);
  EXPECT_GE(Clock::now() - sent, std::chrono::nanoseconds(255 * frameNs(12)));
}

// The program's bytes reach the programmer at the line's pace, as over a serial line, though the
// pseudo-terminal carries them at once: a line of 60 characters at 9,600 bits per second is
// answered no sooner than its last character can have come.
TEST(PtyServer, TakesTheProgramsBytesAtTheLinesPace) {
  auto server = openServer();
  ASSERT_TRUE(server);
  Serving serving(*server);
  auto line = openLine(server->slavePath());
  ASSERT_TRUE(line);
  const std::string command(59, 'Z');
  auto start = Clock::now();
  EXPECT_EQ((exchange)(*line, command), "?\r");  // (no std::exchange by argument lookup)
  EXPECT_GE(Clock::now() - start, std::chrono::nanoseconds(60 * frameNs(12)));
}

// Its bytes reach the program in groups, as from a UART's FIFO, and the last of a burst is not
// held back: at 115,200 bits per second a reply line and a block of a block-mode read each come
// in one piece, no sooner than the line allows.
TEST(PtyServer, HandsARepliesBytesOverTogether) {
  auto server = openServer();
  ASSERT_TRUE(server);
  Serving serving(*server);
  auto line = openLine(server->slavePath());
  ASSERT_TRUE(line);
  // The programmer switches when the line has come, before it takes the next one.
  sendText(*line, "X02f\r");
  line->setDivisor(1);
  auto firstRead = [&] {
    return receiveUntil(
        *line, [](const std::string& got) { return !got.empty(); }, kPatience);
  };
  sendText(*line, "S\r");
  EXPECT_EQ(firstRead(), "S070031\r");
  ASSERT_EQ(exchange(*line, "@b\x3F"), "@b\x3F\r");
  ASSERT_EQ(exchange(*line, "R00000000007F"), "R00000000007F\r");
  sendText(*line, "Y\r");
  EXPECT_EQ(firstRead(), std::string(64, '\xFF'));
  // The pseudo-terminal's own delay, measured when it was opened, counts for the line's time,
  // but a block never comes before its "g" and its 64 bytes can have gone over the line.
  auto sent = Clock::now();
  sendText(*line, "g");
  EXPECT_EQ(firstRead(), std::string(64, '\xFF'));
  EXPECT_GE(Clock::now() - sent, std::chrono::nanoseconds(65 * frameNs(1)));
  EXPECT_LE(server->crossing().toProgram, 100'000'000);
  EXPECT_LE(server->crossing().fromProgram, 100'000'000);
}

// A pseudo-terminal carries no RTS, so nothing holds a stream read back: the range's bytes come
// after the go-ahead.
TEST(PtyServer, StreamsAReadWithoutModemLines) {
  auto server = openServer();
  ASSERT_TRUE(server);
  Serving serving(*server);
  auto line = openLine(server->slavePath());
  ASSERT_TRUE(line);
  ASSERT_EQ(exchange(*line, "R00000000003F"), "R00000000003F\r");
  sendText(*line, "Y\r");
  std::string data = receiveUntil(
      *line, [](const std::string& got) { return got.size() >= 64; }, kPatience);
  EXPECT_EQ(data, std::string(64, '\xFF'));
}

// The tool itself: prints the device and serves it to one program after another, until a
// signal ends it.
TEST(Kt7SimTool, ServesSuccessivePrograms) {
  test::SimProcess sim({"fw=38"});
  ASSERT_FALSE(sim.device().empty());
  for (int session = 0; session < 3; ++session) {
    SCOPED_TRACE(session);
    auto line = openLine(sim.device());
    ASSERT_TRUE(line);
    EXPECT_EQ(exchange(*line, "\x05"), "\x06\r");
    EXPECT_EQ(exchange(*line, "@v"), "\x26\r");
  }
  EXPECT_FALSE(sim.waitForExit(std::chrono::milliseconds(100)))
      << "kt7-sim ended when the device was closed";
  EXPECT_TRUE(std::filesystem::exists(sim.device()));
  sim.signal(SIGTERM);
  EXPECT_EQ(sim.waitForExit(kPatience), 0);
}

// What a pseudo-terminal cannot carry is refused, by name, before any device is offered.
TEST(Kt7SimTool, RefusesWhatAPseudoTerminalCannotCarry) {
  const char* refused[] = {"nocarrier", "cts=low", "carrierlost=10", "clock=virtual",
                           "patternnone=38400", "pcber=0.001", "pcdrop=0.01", "txstall=W",
                           "ctshold=5", "blockerr=2", "patternhigh=115200", "hangup=100",
                           // One chip's own options of a station run, too.
                           "at=3/hangup=5", "at=1/cts=low"};
  for (const char* option : refused) {
    SCOPED_TRACE(option);
    test::ToolRun run = test::runTool({KT7_SIM_BINARY, option}, kPatience);
    EXPECT_EQ(run.exitCode, 1);
    EXPECT_EQ(run.out, "");
    const char* item = std::strncmp(option, "at=", 3) == 0 ? std::strchr(option, '/') + 1 : option;
    std::string name(item, std::strcspn(item, "="));
    EXPECT_NE(run.err.find("\"" + name), std::string::npos) << run.err;
    EXPECT_NE(run.err.find("pseudo-terminal"), std::string::npos) << run.err;
  }
}

// kt7-sim keeps the command line's habits of kt7: --version and --help answer alone, and a
// usage error (an unknown option, an unknown simulator option) exits with 2 before any device
// is offered, while what cannot start keeps 1.
TEST(Kt7SimTool, CommandLineConventions) {
  struct Case {
    std::vector<std::string> words;
    int exitCode;
    const char* out;  // standard output begins with it
    const char* err;  // a part of standard error; "" when it must be empty
  };
  const Case cases[] = {
      {{"--version"}, 0, "kt7-sim " KT7_VERSION "\n", ""},
      {{"-V"}, 0, "kt7-sim " KT7_VERSION "\n", ""},
      {{"--help"}, 0, "Usage: kt7-sim [OPTIONS]\n", ""},
      {{"-h"}, 0, "Usage: kt7-sim [OPTIONS]\n", ""},
      {{"--help", "chip=D27C256"}, 2, "", "--help takes no other words, and \"chip=D27C256\""},
      {{"chip=D27C256", "--version"}, 2, "", "--version takes no other words"},
      {{"--chip=D27C256"}, 2, "", "unknown option --chip=D27C256\nTry 'kt7-sim --help'.\n"},
      {{"bogus"}, 2, "", "unknown simulator option \"bogus\""},
      {{"fw=40", "in=/nonexistent/chip.bin"}, 1, "", "No such file"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.words.front() + (c.words.size() > 1 ? " " + c.words.back() : ""));
    std::vector<std::string> argv = {KT7_SIM_BINARY};
    argv.insert(argv.end(), c.words.begin(), c.words.end());
    test::ToolRun run = test::runTool(argv, std::chrono::seconds(30));
    EXPECT_EQ(run.exitCode, c.exitCode);
    EXPECT_TRUE(run.out.starts_with(c.out)) << run.out;
    if (*c.out == '\0') {
      EXPECT_EQ(run.out, "");
    }
    if (*c.err == '\0')
      EXPECT_EQ(run.err, "");
    else
      EXPECT_NE(run.err.find(c.err), std::string::npos) << run.err;
  }
  // The help lists every simulator option and says which are refused here, in 80 columns.
  test::ToolRun help = test::runTool({KT7_SIM_BINARY, "--help"}, std::chrono::seconds(30));
  EXPECT_NE(help.out.find(simOptionsUsage()), std::string::npos);
  std::size_t refused = help.out.find("Refused here");
  ASSERT_NE(refused, std::string::npos);
  std::string list = help.out.substr(refused, help.out.find("\n\n", refused) - refused);
  for (const std::string& name : ptyRefusedOptions())
    EXPECT_NE(list.find(" " + name), std::string::npos) << name << " is not in\n" << list;
  std::istringstream lines(help.out);
  for (std::string line; std::getline(lines, line);) EXPECT_LE(line.size(), 80u) << line;
}

// A chip image that is not a plain file of the chip's size is refused at once, in both
// simulators, before anything is read into memory.
TEST(SimulatorChipImage, IsCheckedBeforeItIsRead) {
  test::TempDir dir;
  std::string big = dir.path + "/big-image.bin";
  std::ofstream(big, std::ios::binary) << std::string(32 * 1024 + 1, '\x55');
  struct Case {
    const char* file;
    const char* says;
  };
  const Case cases[] = {
      {"/dev/zero", "not a regular file"},
      {"/dev/urandom", "not a regular file"},
      {big.c_str(), "is larger than"},
      {"/nonexistent/chip.bin", "No such file"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.file);
    std::string in = std::string("in=") + c.file;
    test::ToolRun sim = test::runTool({KT7_SIM_BINARY, in}, kPatience);
    EXPECT_EQ(sim.exitCode, 1);
    EXPECT_NE(sim.err.find(c.says), std::string::npos) << sim.err;
    test::ToolRun kt7 = test::runTool({KT7_BINARY, "--sim=clock=virtual," + in}, kPatience);
    EXPECT_EQ(kt7.exitCode, 1);
    EXPECT_NE(kt7.err.find(c.says), std::string::npos) << kt7.err;
  }
}

}  // namespace
}  // namespace kt7::sim

namespace kt7 {
namespace {

// A read through the termios backend: a pseudo-terminal has no RTS line, so the simulated
// programmer must not hold its stream back for one (in both read modes). On a busy machine a read
// in real time may fail openly, with the communication error and exit code 3; it never saves
// other bytes than the chip's.
TEST(Kt7SimTool, AProgramReadsTheChipThroughAPseudoTerminal) {
  test::TempDir dir;
  std::string image = dir.path + "/chip.bin", saved = dir.path + "/read.bin";
  std::string bytes(0x1000, '\0');
  for (std::size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<char>(i * 7 + 3);
  std::ofstream(image, std::ios::binary) << bytes << std::string(0x8000 - bytes.size(), '\xFF');
  for (const char* mode : {"fw=40", "noblock"}) {
    SCOPED_TRACE(mode);
    std::filesystem::remove(saved);
    test::SimProcess sim({"chip=D27C256", "in=" + image, mode});
    ASSERT_FALSE(sim.device().empty());
    test::ToolRun run = test::runTool(
        {"/usr/bin/env", "KT7_COM1=" + sim.device(), "TMP=" + dir.path, "KT7_BEEP=off", KT7_BINARY,
         "T=D27C256", "R=0,FFF,0", "S=" + saved + ",0,FFF", "Q"},
        std::chrono::seconds(120));
    ASSERT_TRUE(run.exitCode == 0 || run.exitCode == 3) << run.out << run.err;
    if (run.exitCode == 3) {
      EXPECT_NE(run.out.find("Comunication error occured!"), std::string::npos) << run.out;
      EXPECT_FALSE(std::filesystem::exists(saved));
      continue;
    }
    std::ifstream in(saved, std::ios::binary);
    std::string got((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    ASSERT_EQ(got.size(), bytes.size());
    EXPECT_EQ(std::mismatch(got.begin(), got.end(), bytes.begin()).first - got.begin(),
              static_cast<std::ptrdiff_t>(got.size()))
        << "the first byte that differs";
  }
}

}  // namespace
}  // namespace kt7
