// What kt7 gives scripts and front ends, on the built binary against kt7-sim on a
// pseudo-terminal in real time: the progress as JSON Lines on standard error and into a file
// while the screen is up, and the quiet and verbose levels of standard error.
#include <gtest/gtest.h>

#include <chrono>
#include <fstream>
#include <nlohmann/json.hpp>
#include <sstream>
#include <string>
#include <vector>

#include "e2e/image_bytes.h"
#include "e2e/kt7_on_terminal.h"
#include "e2e/pty_screen.h"
#include "e2e/shell_run.h"
#include "harness/schema_check.h"
#include "harness/sim_process.h"

namespace kt7::e2e {
namespace {

using nlohmann::json;
constexpr std::chrono::milliseconds kPatience{120'000};

std::string slurp(const std::string& path) {
  std::ifstream in(path);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

void writeImage(const TempDir& tmp, std::size_t size) {
  std::vector<char> image = randomBytes(size, 11);
  std::ofstream(tmp.path + "/image.bin", std::ios::binary).write(image.data(), std::ssize(image));
}

// Every line parsed on its own and held to the schema; the events' names in order.
std::vector<json> jsonLines(const std::string& text, const TempDir& tmp) {
  std::vector<json> events;
  std::istringstream lines(text);
  for (std::string line; std::getline(lines, line);) {
    json j = json::parse(line, nullptr, false);
    EXPECT_TRUE(j.is_object()) << line;
    if (j.is_object()) events.push_back(j);
  }
  const std::string path = tmp.path + "/lines.jsonl";
  std::ofstream(path) << text;
  EXPECT_EQ(test::schemaFaults(test::kProgressSchema, path, true), "");
  return events;
}

// The bytes done of each step never go back, and the step's last line has them all.
void expectStepsComplete(const std::vector<json>& events, int steps, std::int64_t bytes) {
  int seen = 0;
  std::int64_t last = -1;
  for (const json& e : events) {
    if (e["event"] == "step") {
      ++seen;
      last = -1;
    } else if (e["event"] == "progress") {
      EXPECT_GE(e["bytes_done"].get<std::int64_t>(), last) << e.dump();
      last = e["bytes_done"].get<std::int64_t>();
    } else if (e["event"] == "step_end") {
      EXPECT_EQ(last, bytes);
      EXPECT_EQ(e["result"], "ok");
    }
  }
  EXPECT_EQ(seen, steps);
}

// Headless, the lines stand on standard error instead of the progress line; the run's end is
// the last of them.
TEST(ScriptOutput, ProgressAsJsonLinesOnStandardError) {
  TempDir tmp;
  writeImage(tmp, 0x8000);
  test::SimProcess sim({"chip=D27C256"});
  ASSERT_TRUE(sim.device().starts_with("/dev/")) << sim.device();
  Shell run = runShell("KT7_COM1=" + sim.device() + " " + KT7_BINARY +
                           " --progress=json T=D27C256 L=image.bin W V Q",
                       tmp);
  ASSERT_EQ(run.exitCode, 0) << run.err;
  EXPECT_EQ(run.err.find("kt7: WRITING"), std::string::npos) << run.err;
  std::vector<json> events = jsonLines(run.err, tmp);
  ASSERT_GE(events.size(), 8u) << run.err;
  EXPECT_EQ(events.front()["event"], "run");
  EXPECT_EQ(events.front()["device"], sim.device());
  EXPECT_EQ(events.back()["event"], "end");
  EXPECT_EQ(events.back()["exit_code"], 0);
  expectStepsComplete(events, 2, 0x8000);
}

// With the screen up, the lines go into their file and the screen is as without them; on
// standard error they would meet the screen, so that form is refused before anything starts.
TEST(ScriptOutput, ProgressIntoAFileWhileTheScreenIsUp) {
  TempDir tmp;
  writeImage(tmp, 0x8000);
  test::SimProcess sim({"chip=D27C256"});
  ASSERT_TRUE(sim.device().starts_with("/dev/")) << sim.device();
  std::vector<std::string> env = kt7Environment(tmp);
  env.push_back("KT7_COM1=" + sim.device());
  const std::string lines = tmp.path + "/p.jsonl";
  auto pty = PtyScreen::start(
      {KT7_BINARY, "--progress=json:" + lines, "T=D27C256", "L=" + tmp.path + "/image.bin", "W"},
      {.env = env});
  ASSERT_TRUE(pty->waitForText(2, 68, "D27C256", kPatience)) << pty->dump();
  ASSERT_TRUE(pty->waitUntil(
      [&] {
        return slurp(lines).find("\"word_end\",\"t\":") != std::string::npos &&
               slurp(lines).find("\"word\":\"W\",\"result\"") != std::string::npos;
      },
      kPatience))
      << slurp(lines);
  EXPECT_TRUE(pty->waitForText(4, 3, "3. WRITE")) << pty->dump();
  pty->send("q\r");
  EXPECT_EQ(pty->waitForExit(kPatience), 0) << pty->dump();
  std::vector<json> events = jsonLines(slurp(lines), tmp);
  ASSERT_FALSE(events.empty());
  EXPECT_EQ(events.back()["event"], "end");
  EXPECT_EQ(events.back()["exit_code"], 0);
  expectStepsComplete(events, 1, 0x8000);

  auto refused = PtyScreen::start({KT7_BINARY, "--progress=json"}, {.env = env});
  EXPECT_EQ(refused->waitForExit(kPatience), 2);
  EXPECT_TRUE(refused->restored());
  EXPECT_NE(refused->output().find("--progress=json:FILE"), std::string::npos);
}

// -q: nothing on standard error when all goes well, only the failure when it does not; -v: what
// the program does, the link, the set-up and a recovery with its reason.
TEST(ScriptOutput, QuietAndVerbose) {
  TempDir tmp;
  writeImage(tmp, 0x8000);
  test::SimProcess sim({"chip=D27C256"});
  ASSERT_TRUE(sim.device().starts_with("/dev/")) << sim.device();
  const std::string kt7 = "KT7_COM1=" + sim.device() + " " + KT7_BINARY;
  Shell quiet = runShell(kt7 + " -q T=D27C256 L=image.bin W V Q", tmp);
  EXPECT_EQ(quiet.exitCode, 0) << quiet.err;
  EXPECT_EQ(quiet.err, "");
  EXPECT_NE(quiet.out.find("ROM_Type      D27C256"), std::string::npos);  // the screen stays

  Shell quietHash = runShell(kt7 + " -q --hash T=D27C256 L=image.bin W Q", tmp);
  EXPECT_EQ(quietHash.exitCode, 0) << quietHash.err;
  EXPECT_NE(quietHash.err.find("kt7: LOAD image.bin 000000-007FFF CRC-32 "), std::string::npos)
      << quietHash.err;
  EXPECT_EQ(quietHash.err.find("WRITING"), std::string::npos) << quietHash.err;

  Shell quietFail = runShell(kt7 + " -q T=D27C256 B Q", tmp);  // the chip holds the image now
  EXPECT_EQ(quietFail.exitCode, 3);
  EXPECT_TRUE(quietFail.err.starts_with("kt7: BLANK CHECK failed: NG : 000000 ")) << quietFail.err;
  EXPECT_EQ(quietFail.err.find("CHECKKING"), std::string::npos) << quietFail.err;

  Shell verbose = runShell(kt7 + " -v T=D27C256 R Q", tmp);
  EXPECT_EQ(verbose.exitCode, 0) << verbose.err;
  for (const std::string& said :
       {"kt7: the programmer answered on " + sim.device() + ": firmware 40, block mode on\n",
        std::string("kt7: the link runs at 115200 bits per second\n"),
        std::string("kt7: device set-up \"T"), std::string("kt7: READING 100%")})
    EXPECT_NE(verbose.err.find(said), std::string::npos) << said << " in\n" << verbose.err;

  // A programmer that falls silent at the device's set-up: the recovery and why.
  test::SimProcess silent({"chip=D27C256", "silentfrom=T"});
  ASSERT_TRUE(silent.device().starts_with("/dev/")) << silent.device();
  Shell recovered =
      runShell("KT7_COM1=" + silent.device() + " " + KT7_BINARY + " -v T=D27C256 R Q", tmp);
  EXPECT_EQ(recovered.exitCode, 3);
  EXPECT_NE(recovered.err.find("kt7: link recovery after \"T15"), std::string::npos)
      << recovered.err;
  EXPECT_NE(recovered.err.find("no answer in time"), std::string::npos) << recovered.err;
}

// The catalogue as JSON: the 339 built-in records, each with every field of its text line and
// marked as built in; a search keeps to the records its text form lists; one that finds nothing
// still gives a document, and exit status 1.
TEST(ScriptOutput, CatalogueAsJson) {
  TempDir tmp;
  struct Case {
    const char* name;
    std::string option;
    int exitCode;
    std::size_t records;  // 0: any number above 0, as the text form lists
  };
  const Case cases[] = {
      {"the whole catalogue", "--list-devices", 0, 339},
      {"a pattern", "--list-devices=am29f*", 0, 0},
      {"an ID", "--find-id=0100B0", 0, 1},
      {"a pattern that matches nothing", "--list-devices=NOSUCH*", 1, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Shell text = runShell(std::string(KT7_BINARY) + " '" + c.option + "'", tmp);
    Shell run = runShell(std::string(KT7_BINARY) + " --json '" + c.option + "'", tmp);
    ASSERT_EQ(run.exitCode, c.exitCode) << run.err;
    EXPECT_EQ(run.exitCode, text.exitCode);
    json doc = json::parse(run.out, nullptr, false);
    ASSERT_TRUE(doc.is_object()) << run.out;
    const json& records = doc["records"];
    ASSERT_TRUE(records.is_array());
    EXPECT_EQ(doc["count"], records.size());
    if (c.records > 0) {
      EXPECT_EQ(records.size(), c.records);
    }
    // Record by record, the fields of the text line: index, part, size, width, erasable, IDs,
    // ROM type.
    std::istringstream lines(text.out);
    std::size_t n = 0;
    for (std::string line; std::getline(lines, line); ++n) {
      ASSERT_LT(n, records.size()) << line;
      const json& r = records[n];
      char expected[160];
      std::snprintf(
          expected, sizeof expected, "%d\t%s\t%s\t%d\t%s\t%s\t%s\t%s", r["index"].get<int>(),
          r["part"].get<std::string>().c_str(), r["size_hex"].get<std::string>().c_str(),
          r["width"].get<int>(), r["erasable"].get<bool>() ? "yes" : "no",
          r["maker_id"].get<std::string>().c_str(), r["device_id"].get<std::string>().c_str(),
          r["rom_type"].is_null() ? "-" : std::to_string(r["rom_type"].get<int>()).c_str());
      EXPECT_EQ(line, expected);
      EXPECT_EQ(r["origin"], "builtin");
      EXPECT_EQ(r["size"].get<std::int64_t>(),
                std::stoll(r["size_hex"].get<std::string>(), nullptr, 16));
      const std::string code = r["setup_code"];
      ASSERT_GE(code.size(), 20u);
      EXPECT_EQ(r["setup"]["type_code"], code.substr(0, 2));
      EXPECT_EQ(r["setup"]["bus"], r["width"] == 16 ? "word" : "byte");
      EXPECT_EQ(r["setup"]["upload"], code.size() > 20 && code[20] == '&');
      EXPECT_EQ(r["size"].get<std::int64_t>(),
                std::int64_t{1024} << r["setup"]["size_exponent"].get<int>());
    }
    EXPECT_EQ(n, records.size());
  }
}

}  // namespace
}  // namespace kt7::e2e
