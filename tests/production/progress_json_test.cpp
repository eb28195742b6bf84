// --progress=json in whole batch runs in virtual time: every line a JSON object of the published
// schema, the events in the order of the run, the bytes of each step never going back, and the
// run's end last, for a run that succeeds and for one whose verify fails.
#include "production/progress_json.h"

#include <gtest/gtest.h>
#include <stdlib.h>
#include <unistd.h>

#include <fstream>
#include <nlohmann/json.hpp>
#include <sstream>
#include <string>
#include <vector>

#include "harness/rig.h"
#include "harness/schema_check.h"

namespace kt7::test {
namespace {

using nlohmann::json;

// The lines of a run, each parsed on its own; a line that is not JSON fails the test.
std::vector<json> eventsOf(const std::string& text, const std::string& folder) {
  std::vector<json> events;
  std::istringstream lines(text);
  for (std::string line; std::getline(lines, line);) {
    json j = json::parse(line, nullptr, false);
    EXPECT_FALSE(j.is_discarded()) << line;
    EXPECT_TRUE(j.is_object()) << line;
    events.push_back(j);
  }
  EXPECT_TRUE(text.empty() || text.back() == '\n');
  const std::string path = folder + "/progress.jsonl";
  std::ofstream(path) << text;
  EXPECT_EQ(schemaFaults(kProgressSchema, path, true), "");
  return events;
}

// The events' names in order, a run of progress lines as one "progress*".
std::string outline(const std::vector<json>& events) {
  std::string text;
  std::string last;
  for (const json& e : events) {
    const std::string name = e["event"];
    if (name == "progress" && last == "progress") continue;
    text += (text.empty() ? "" : " ") + (name == "progress" ? std::string("progress*") : name);
    last = name;
  }
  return text;
}

// Within each step the bytes done never go back and stay within the step's bytes; the last
// line of a step that went well has them all. Returns the progress lines of each step.
std::vector<std::vector<json>> progressBySteps(const std::vector<json>& events) {
  std::vector<std::vector<json>> steps;
  bool inStep = false;
  for (const json& e : events) {
    if (e["event"] == "step") {
      steps.emplace_back();
      inStep = true;
    } else if (e["event"] == "step_end") {
      inStep = false;
    } else if (e["event"] == "progress") {
      EXPECT_TRUE(inStep) << e.dump();
      if (!inStep) continue;
      std::vector<json>& lines = steps.back();
      EXPECT_LE(e["bytes_done"].get<std::int64_t>(), e["bytes_total"].get<std::int64_t>());
      if (!lines.empty()) {
        EXPECT_GE(e["bytes_done"].get<std::int64_t>(),
                  lines.back()["bytes_done"].get<std::int64_t>());
        EXPECT_GE(e["t"].get<double>(), lines.back()["t"].get<double>());
      }
      lines.push_back(e);
    }
  }
  return steps;
}

TEST(ProgressJson, ARunThatSucceedsFromStartToEnd) {
  // 256 KiB: a write of some 23 s at 115,200 bits per second, a verify, a read.
  Rig rig("clock=virtual,prog=0,chip=AM29F002BT");
  std::ostringstream lines;
  rig.pc.pc.progressJson = &lines;
  ASSERT_EQ(rig.run({"T=AM29F002BT", "W", "V", "R", "Q"}).exitCode, 0) << rig.screen().dumpText();
  EXPECT_EQ(rig.errorOutput(), "");  // the JSON lines stand instead of the progress line
  std::vector<json> events = eventsOf(lines.str(), rig.tmpDir());
  ASSERT_FALSE(events.empty());
  EXPECT_EQ(outline(events),
            "run word word_end"
            " word step progress* step_end word_end"
            " word step progress* step_end word_end"
            " word step progress* step_end word_end"
            " word word_end end");
  EXPECT_EQ(events.front()["port"], "COM1");
  EXPECT_EQ(events.back()["exit_code"], 0);
  for (const json& e : events)
    if (e["event"] == "step") {
      EXPECT_EQ(e["range"]["device_start"], 0);
      EXPECT_EQ(e["range"]["device_end"], 0x3FFFF);
    }
  std::vector<std::vector<json>> steps = progressBySteps(events);
  ASSERT_EQ(steps.size(), 3u);
  for (const auto& step : steps) {
    ASSERT_FALSE(step.empty());
    EXPECT_EQ(step.back()["bytes_done"], 0x40000);
    EXPECT_EQ(step.back()["eta_s"], 0);
  }
  // The write: lines while it waits, not only with the bar's 40 cells, and at most ten a
  // second, beside its first and last.
  const std::vector<json>& write = steps[0];
  const double seconds = write.back()["t"].get<double>() - write.front()["t"].get<double>();
  ASSERT_GT(seconds, 20.0);
  EXPECT_GE(write.size(), static_cast<std::size_t>(seconds * 5));
  EXPECT_LE(write.size(), static_cast<std::size_t>(seconds * 10) + 2);
  for (const auto& step : steps)
    for (std::size_t i = 2; i + 1 < step.size(); ++i)
      EXPECT_GE(step[i]["t"].get<double>() - step[i - 1]["t"].get<double>(), 0.1 - 1e-9)
          << step[i].dump();
  // Its rate is the line's, near 11,520 bytes a second; the time left fits it.
  const json& middle = write[write.size() / 2];
  EXPECT_GT(middle["rate"].get<int>(), 10000);
  EXPECT_LE(middle["rate"].get<int>(), 11520);
  const double left = (0x40000 - middle["bytes_done"].get<double>()) / middle["rate"].get<double>();
  EXPECT_NEAR(middle["eta_s"].get<double>(), left, 1.5);
  for (const json& e : events)
    if (e["event"] == "step_end") {
      EXPECT_EQ(e["result"], "ok");
      EXPECT_EQ(e["bytes"], 0x40000);
    }
}

TEST(ProgressJson, AFailedVerifyEndsItsStepAndWordWithTheFailure) {
  // The chip holds a 00 where the buffer has FF.
  char path[] = "/tmp/kt7-chip-XXXXXX";
  int fd = mkstemp(path);
  ASSERT_GE(fd, 0);
  close(fd);
  {
    std::string bytes(0x8000, '\xFF');
    bytes[0x4321] = 0x00;
    std::ofstream(path, std::ios::binary) << bytes;
  }
  Rig rig(std::string("clock=virtual,chip=D27C256,in=") + path);
  std::ostringstream lines;
  rig.pc.pc.progressJson = &lines;
  const int exitCode = rig.run({"T=D27C256", "V", "R", "Q"}).exitCode;
  unlink(path);
  ASSERT_EQ(exitCode, 3);
  std::vector<json> events = eventsOf(lines.str(), rig.tmpDir());
  // The words after the failed one never ran: they have no events.
  EXPECT_EQ(outline(events), "run word word_end word step progress* step_end word_end end");
  const json* stepEnd = nullptr;
  const json* wordEnd = nullptr;
  for (const json& e : events) {
    if (e["event"] == "step_end") stepEnd = &e;
    if (e["event"] == "word_end") wordEnd = &e;
  }
  ASSERT_TRUE(stepEnd && wordEnd);
  EXPECT_EQ((*stepEnd)["result"], "failed");
  EXPECT_EQ((*wordEnd)["word"], "V");
  EXPECT_EQ((*wordEnd)["result"], "failed");
  EXPECT_TRUE((*wordEnd)["failure"].get<std::string>().starts_with("VERIFY failed: NG : "))
      << wordEnd->dump();
  EXPECT_EQ((*stepEnd)["failure"], (*wordEnd)["failure"]);
  EXPECT_EQ(events.back()["exit_code"], 3);
  // It stopped short: its last progress line has not all the bytes.
  std::vector<std::vector<json>> steps = progressBySteps(events);
  ASSERT_EQ(steps.size(), 1u);
  EXPECT_LT(steps[0].back()["bytes_done"].get<int>(), 0x8000);
}

}  // namespace
}  // namespace kt7::test
