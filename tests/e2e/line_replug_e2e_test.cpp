// A hang-up said plainly, and a way on: the built kt7 on a terminal against kt7-sim behind a
// stable name (a symbolic link, as a udev rule or /dev/serial/by-id gives an adapter), in real
// time. The programmer goes in the middle of a write; after the communication error a second
// box says that the line is gone and what to do. An operation while nothing is behind the name
// says that the line cannot be opened and stays at the menu; once a new kt7-sim has taken the
// name over, the next operation opens it, greets the programmer, negotiates the speed, sets the
// device up again and runs. Standard error says it once when the terminal is restored.
#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <fstream>
#include <nlohmann/json.hpp>
#include <string>
#include <thread>
#include <vector>

#include "e2e/image_bytes.h"
#include "e2e/kt7_on_terminal.h"
#include "e2e/pty_screen.h"
#include "e2e/stable_name.h"
#include "harness/schema_check.h"
#include "harness/sim_process.h"

namespace kt7::e2e {
namespace {

constexpr std::chrono::milliseconds kPatience{60'000};

TEST(LineReplug, TheLineIsSaidGoneAndOpenedAgainAtTheNextOperation) {
  TempDir tmp;
  const std::vector<char> image = randomBytes(0x8000, 9);
  std::ofstream(tmp.path + "/image.bin", std::ios::binary).write(image.data(), std::ssize(image));
  std::uint16_t imageSum = 0;
  for (char b : image)
    imageSum = static_cast<std::uint16_t>(imageSum + static_cast<unsigned char>(b));
  const std::string link = tmp.path + "/kt7-line";

  // 200 us a byte: the write lasts seconds, and the programmer goes in the middle of it.
  auto first = std::make_unique<test::SimProcess>(
      std::vector<std::string>{"chip=D27C256", "prog=200"}, true);
  ASSERT_TRUE(first->device().starts_with("/dev/")) << first->device();
  pointLink(link, first->device());
  std::vector<std::string> env = kt7Environment(tmp);
  env.push_back("KT7_COM1=" + link);
  auto pty = PtyScreen::start({KT7_BINARY, "--report=" + tmp.path + "/report.json", "T=D27C256",
                               "L=" + tmp.path + "/image.bin", "W"},
                              {.env = env});
  ASSERT_TRUE(first->waitForCommand("W", kPatience)) << pty->dump();
  std::this_thread::sleep_for(std::chrono::milliseconds(500));
  first->signal(SIGKILL);
  ASSERT_TRUE(first->waitForExit(kPatience));
  first.reset();

  // The system's box first, as it always was; then the plain word.
  ASSERT_TRUE(pty->waitForText(5, 10, "Comunication error occured!", kPatience)) << pty->dump();
  pty->send("x");
  ASSERT_TRUE(pty->waitForText(5, 10, "The line to the programmer is gone.", kPatience))
      << pty->dump();
  EXPECT_EQ(pty->text(6, 10, 29), "Connect the programmer again:");
  EXPECT_EQ(pty->text(7, 10, 32), "the next operation from the menu");
  EXPECT_EQ(pty->text(8, 10, 21), "opens its line again.");
  EXPECT_EQ(pty->text(9, 10, 14), "Press any key.");
  // Within the menu panel: the status panel beside it stays whole.
  EXPECT_EQ(pty->text(5, 54, 8), "Vcc_Volt") << pty->dump();
  pty->send("x");
  ASSERT_TRUE(pty->waitForText(6, 3, "5. READ", kPatience)) << pty->dump();

  // Nothing behind the name yet: the read says so and does not run.
  pty->send("5");
  pty->send(keys::kShiftEnter);
  ASSERT_TRUE(pty->waitForText(5, 10, "The line cannot be opened again:", kPatience))
      << pty->dump();
  EXPECT_EQ(pty->text(8, 10, 14), "Press any key.");
  pty->send("x");
  ASSERT_TRUE(pty->waitForText(6, 3, "5. READ", kPatience)) << pty->dump();
  EXPECT_EQ(pty->text(5, 3, 9), "4. VERIFY") << pty->dump();
  EXPECT_EQ(pty->dump().find("cannot be opened"), std::string::npos) << pty->dump();

  // A new programmer takes the name over; the next read opens it, and reads what it holds.
  test::SimProcess second({"chip=D27C256", "in=" + tmp.path + "/image.bin"}, true);
  ASSERT_TRUE(second.device().starts_with("/dev/")) << second.device();
  pointLink(link, second.device());
  pty->send("5");
  pty->send(keys::kShiftEnter);
  ASSERT_TRUE(second.waitForCommand("\\x05", kPatience)) << pty->dump();
  ASSERT_TRUE(second.waitForCommand("X", kPatience)) << pty->dump();  // the speed negotiation
  ASSERT_TRUE(second.waitForCommand("T", kPatience)) << pty->dump();  // the device set up again
  ASSERT_TRUE(second.waitForCommand("R", kPatience)) << pty->dump();  // and the read itself
  char sum[8];
  std::snprintf(sum, sizeof sum, "%04X", imageSum);
  ASSERT_TRUE(pty->waitForText(10, 70, sum, kPatience)) << pty->dump();
  EXPECT_TRUE(pty->waitForText(15, 68, "115200", kPatience)) << pty->dump();
  EXPECT_TRUE(pty->waitForText(2, 68, "D27C256", kPatience)) << pty->dump();

  // The menu drawn again: the keys typed during the read have been dropped by then.
  ASSERT_TRUE(pty->waitForText(15, 3, "Q. QUIT", kPatience)) << pty->dump();
  pty->send("q\r");
  EXPECT_EQ(pty->waitForExit(kPatience), 0) << pty->dump();
  EXPECT_TRUE(pty->restored());
  // Said once on standard error, after the terminal is itself again.
  const std::string& out = pty->output();
  const std::string gone = "kt7: the line to the programmer (" + link + ") hung up and is gone";
  const std::size_t at = out.find(gone);
  EXPECT_NE(at, std::string::npos) << out.substr(out.size() > 2000 ? out.size() - 2000 : 0);
  if (at != std::string::npos) {
    EXPECT_EQ(out.find(gone, at + 1), std::string::npos);
  }
  EXPECT_NE(out.find("cannot be opened again"), std::string::npos);
  // The report: the write's word failed with the communication error the operator met (the
  // second box only explains it), and the read from the menu went well.
  const std::string reportPath = tmp.path + "/report.json";
  EXPECT_EQ(test::schemaFaults(test::kReportSchema, reportPath), "");
  std::ifstream reportFile(reportPath);
  const nlohmann::json report = nlohmann::json::parse(reportFile, nullptr, false);
  ASSERT_TRUE(report.is_object());
  bool sawWrite = false, sawRead = false;
  for (const auto& w : report["words"]) {
    if (w["word"] == "W") {
      sawWrite = true;
      EXPECT_EQ(w["result"], "failed");
      EXPECT_EQ(w["failure"], "Comunication error occured!") << w.dump();
    }
    if (w["word"].is_null() && w["action"] == "read") {
      sawRead = true;
      EXPECT_EQ(w["result"], "ok") << w.dump();
    }
  }
  EXPECT_TRUE(sawWrite && sawRead) << report.dump(1);
  EXPECT_FALSE(tmp.hasSpillFiles());
}

}  // namespace
}  // namespace kt7::e2e
