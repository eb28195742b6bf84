// The production options on the built kt7, headless as a production line runs it: the hash
// lines against sha256sum and a CRC-32 computed here, the report read back with a JSON parser
// (also after a SIGTERM in the middle of a write), the catalogue searches, unattended saves,
// and serial numbers shared by two kt7-sim lines at once.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <fstream>
#include <nlohmann/json.hpp>
#include <random>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "e2e/shell_run.h"
#include "harness/schema_check.h"

namespace kt7::e2e {
namespace {

using nlohmann::json;

std::uint32_t crc32Of(const std::string& data) {
  std::uint32_t crc = 0xFFFFFFFF;
  for (unsigned char b : data) {
    crc ^= b;
    for (int k = 0; k < 8; ++k) crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1)));
  }
  return ~crc;
}

std::string hex8(std::uint32_t v) {
  char text[9];
  std::snprintf(text, sizeof text, "%08X", static_cast<unsigned>(v));
  return text;
}

std::string slurp(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

// A random image of `size` bytes as image.bin in `tmp`; its bytes.
std::string makeImage(const TempDir& tmp, std::size_t size, unsigned seed = 5) {
  std::mt19937 random(seed);
  std::string data(size, '\0');
  for (char& c : data) c = static_cast<char>(random());
  std::ofstream(tmp.path + "/image.bin", std::ios::binary) << data;
  return data;
}

// A report read back, held to the published schema on the way.
json readJson(const std::string& path) {
  EXPECT_EQ(test::schemaFaults(test::kReportSchema, path), "");
  std::ifstream in(path);
  return json::parse(in, nullptr, false);
}

const std::string kKt7 = KT7_BINARY;

// Each load, write, verify and read prints its range with the CRC-32 and SHA-256 of its data,
// the same values sha256sum and the CRC-32 here give, and the same as the report's.
TEST(HashLines, MatchSha256sumAndTheReport) {
  TempDir tmp;
  const std::string data = makeImage(tmp, 0x8000);
  const std::string sha = runShell("sha256sum image.bin", tmp).out.substr(0, 64);
  const std::string crc = hex8(crc32Of(data));
  Shell run = runShell(kKt7 +
                           " --sim=clock=virtual,chip=D27C256 --hash --report=report.json "
                           "T=D27C256 L=image.bin W V R Q",
                       tmp);
  ASSERT_EQ(run.exitCode, 0) << run.err;
  const std::string tail = " CRC-32 " + crc + " SHA-256 " + sha + "\n";
  for (const char* head :
       {"kt7: LOAD image.bin 000000-007FFF", "kt7: WRITE 000000-007FFF buffer 000000",
        "kt7: VERIFY 000000-007FFF buffer 000000", "kt7: READ 000000-007FFF buffer 000000"}) {
    SCOPED_TRACE(head);
    EXPECT_NE(run.err.find(head + tail), std::string::npos) << run.err;
  }
  json r = readJson(tmp.path + "/report.json");
  ASSERT_FALSE(r.is_discarded());
  for (int i : {1, 2, 3, 4}) {
    EXPECT_EQ(r["words"][i]["sha256"], sha);
    EXPECT_EQ(r["words"][i]["crc32"], crc);
  }
}

// A failed verify: exit code 3, the report written all the same, its failure the line the
// error output gives.
TEST(Report, OfAFailedVerifyHeadless) {
  TempDir tmp;
  makeImage(tmp, 0x8000);
  Shell run = runShell(kKt7 +
                           " --sim=clock=virtual,chip=D27C256 --report=report.json "
                           "T=D27C256 L=image.bin V Q",
                       tmp);
  ASSERT_EQ(run.exitCode, 3);
  json r = readJson(tmp.path + "/report.json");
  ASSERT_FALSE(r.is_discarded()) << slurp(tmp.path + "/report.json");
  EXPECT_EQ(r["exit_code"], 3);
  const json& verify = r["words"][2];
  EXPECT_EQ(verify["result"], "failed");
  const std::string failure = verify["failure"];
  EXPECT_TRUE(failure.starts_with("VERIFY failed: NG : 000000 ")) << failure;
  EXPECT_NE(run.err.find("kt7: " + failure + "\n"), std::string::npos) << run.err;
  EXPECT_EQ(r["words"][3]["result"], "not run");
  // Nothing of the report is left under another name.
  int files = 0;
  for (const auto& entry : std::filesystem::directory_iterator(tmp.path))
    files += entry.path().filename().string().starts_with("report.json");
  EXPECT_EQ(files, 1);
}

// SIGTERM in the middle of a write: the run ends through its shutdown with 128 + 15, and the
// report says the write failed after the bytes it had sent.
TEST(Report, IsWrittenAfterSigtermInTheMiddleOfAWrite) {
  TempDir tmp;
  makeImage(tmp, 0x8000);
  const std::string err = tmp.path + "/err.txt";
  pid_t pid = fork();
  if (pid == 0) {
    setsid();  // no terminal: a headless run
    if (chdir(tmp.path.c_str()) != 0) _exit(127);
    int null = open("/dev/null", O_RDWR);
    int errFd = open(err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    dup2(null, 0);
    dup2(null, 1);
    dup2(errFd, 2);
    setenv("TMP", tmp.path.c_str(), 1);
    // 32 KiB at 200 us a byte in real time: a write of several seconds.
    execl(KT7_BINARY, KT7_BINARY, "--sim=chip=D27C256,prog=200", "--report=report.json",
          "T=D27C256", "L=image.bin", "W", "Q", static_cast<char*>(nullptr));
    _exit(127);
  }
  // A progress line past 0% says bytes have gone out; limits far above need.
  bool writing = false;
  for (int i = 0; i < 1200 && !writing; ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    std::string text = slurp(err);
    for (char d = '1'; d <= '9'; ++d)
      writing = writing || text.find(std::string("kt7: WRITING ") + d) != std::string::npos;
  }
  ASSERT_TRUE(writing) << slurp(err);
  kill(pid, SIGTERM);
  int status = 0;
  ASSERT_EQ(waitpid(pid, &status, 0), pid);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 128 + SIGTERM);
  json r = readJson(tmp.path + "/report.json");
  ASSERT_FALSE(r.is_discarded()) << slurp(tmp.path + "/report.json");
  EXPECT_EQ(r["exit_code"], 128 + SIGTERM);
  const json& write = r["words"][2];
  EXPECT_EQ(write["word"], "W");
  EXPECT_EQ(write["result"], "failed");
  EXPECT_GT(write["bytes"].get<int>(), 0);
  EXPECT_LT(write["bytes"].get<int>(), 0x8000);
  EXPECT_EQ(write["steps"][0]["bytes"], write["bytes"]);
  EXPECT_EQ(r["words"][3]["result"], "not run");
}

// The catalogue searched by part name (wildcards, any case) and by ID, in the form of
// --list-devices: exactly its lines that match.
TEST(DeviceSearch, ListsTheMatchingLinesOfTheCatalogue) {
  TempDir tmp;
  Shell all = runShell(kKt7 + " --list-devices", tmp);
  ASSERT_EQ(all.exitCode, 0);
  std::istringstream lines(all.out);
  std::string namedAm29f, withId, line;
  while (std::getline(lines, line)) {
    std::vector<std::string> f;
    std::istringstream fields(line);
    for (std::string x; std::getline(fields, x, '\t');) f.push_back(x);
    ASSERT_GE(f.size(), 7u);
    if (f[1].rfind("AM29F", 0) == 0) namedAm29f += line + "\n";
    if (f[5] == "0001" && f[6] == "00B0") withId += line + "\n";
  }
  ASSERT_FALSE(namedAm29f.empty());
  ASSERT_NE(withId.find("AM29F002BT"), std::string::npos);
  struct Case {
    const char* option;
    const std::string& expected;
  };
  const Case cases[] = {{"'--list-devices=AM29F*'", namedAm29f},
                        {"'--list-devices=am29f*'", namedAm29f},
                        {"--find-id=0100B0", withId},
                        {"--find-id=0100b0", withId}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.option);
    Shell found = runShell(kKt7 + " " + c.option, tmp);
    EXPECT_EQ(found.exitCode, 0);
    EXPECT_EQ(found.out, c.expected);
  }
  Shell none = runShell(kKt7 + " '--list-devices=NOSUCH*'", tmp);
  EXPECT_EQ(none.exitCode, 1);
  EXPECT_EQ(none.err, "kt7: no part name matches NOSUCH*\n");
}

// A re-run of R S=rd.bin: the question stops it unless --overwrite answers it.
TEST(Overwrite, LetsARerunSaveItsRead) {
  TempDir tmp;
  const std::string data = makeImage(tmp, 0x8000);
  const std::string words = " T=D27C256 R S=rd.bin,0,7FFF Q";
  const std::string sim = " --sim=clock=virtual,chip=D27C256,in=image.bin";
  std::ofstream(tmp.path + "/rd.bin") << "old";
  Shell asked = runShell(kKt7 + sim + words, tmp);
  EXPECT_EQ(asked.exitCode, 3);
  EXPECT_NE(asked.out.find("Do you wait to rewrite it? (Y/N)?"), std::string::npos) << asked.out;
  EXPECT_EQ(slurp(tmp.path + "/rd.bin"), "old");
  Shell answered = runShell(kKt7 + " --overwrite" + sim + words, tmp);
  EXPECT_EQ(answered.exitCode, 0) << answered.err;
  EXPECT_EQ(slurp(tmp.path + "/rd.bin"), data);
}

// Three chips on each of two kt7-sim lines at once, as two stations of a line would program
// them: every run succeeds, the six serial numbers are 1000 to 1005 with none twice, each
// chip holds the number its report names, and the log has a line for each.
TEST(Serial, TwoLinesAtOnceShareOneSequence) {
  TempDir tmp;
  makeImage(tmp, 0x100);
  std::ofstream(tmp.path + "/line.sh") << R"sh(
chip() {  # chip NAME: one chip on a kt7-sim of its own (its chip is written out when it ends)
  "$SIM" chip=D27C256,out=$1.bin > $1.dev &
  sim=$!
  n=0; until [ -s $1.dev ] || [ $n -gt 600 ]; do sleep 0.05; n=$((n+1)); done
  KT7_COM1=$(head -n1 $1.dev) "$KT7" --serial=10,1000,4,le --serial-file=state/serial \
    --log=chips.csv --report=$1.json T=D27C256 L=image.bin W=0,FF,0 V Q \
    > /dev/null 2>> $1.err < /dev/null
  echo $? > $1.code
  kill $sim; wait $sim
}
line() {  # line NAME: three chips
  for i in 1 2 3; do
    # A run that a real-time line let down before its write began took no number: again.
    for try in 1 2 3; do
      chip $1-$i
      [ "$(cat $1-$i.code)" = 0 ] && break
      grep -q '"step": "write"' $1-$i.json && break
    done
  done
}
line a & line b & wait
)sh";
  Shell run = runShell("SIM=" + std::string(KT7_SIM_BINARY) + " KT7=" + kKt7 + " sh line.sh", tmp);
  ASSERT_EQ(run.exitCode, 0) << run.err;
  std::set<std::uint64_t> serials;
  for (const char* line : {"a", "b"})
    for (int i = 1; i <= 3; ++i) {
      const std::string name = tmp.path + "/" + line + "-" + std::to_string(i);
      SCOPED_TRACE(name);
      EXPECT_EQ(slurp(name + ".code"), "0\n") << slurp(name + ".err");
      json r = readJson(name + ".json");
      ASSERT_FALSE(r.is_discarded());
      const std::uint64_t serial = r["words"][2]["serial"]["number"];
      EXPECT_EQ(r["words"][2]["serial"]["state"], "used");
      EXPECT_TRUE(serials.insert(serial).second) << serial << " given twice";
      const std::string chip = slurp(name + ".bin");
      ASSERT_EQ(chip.size(), 0x8000u);
      std::uint64_t held = 0;
      for (int k = 3; k >= 0; --k) held = held << 8 | static_cast<unsigned char>(chip[0x10 + k]);
      EXPECT_EQ(held, serial);
    }
  EXPECT_EQ(serials, (std::set<std::uint64_t>{1000, 1001, 1002, 1003, 1004, 1005}));
  std::istringstream log(slurp(tmp.path + "/chips.csv"));
  std::string line;
  std::getline(log, line);
  EXPECT_EQ(line, "time,port,part,serial,sha256,result,reason");
  int lines = 0;
  while (std::getline(log, line)) {
    ++lines;
    EXPECT_TRUE(line.ends_with(",ok,")) << line;
  }
  EXPECT_EQ(lines, 6);
}

// The guards on the built program: the wrong image and the wrong chip are refused headless
// with exit code 3, the reason on the error output, and the chip left blank.
TEST(Guards, RefuseTheWrongImageAndTheWrongChip) {
  TempDir tmp;
  makeImage(tmp, 0x100);
  struct Case {
    const char* name;
    std::string options;
    const char* says;
  };
  const Case cases[] = {
      {"the wrong image",
       "--expect-sha256=" + std::string(64, '0') + " --sim=clock=virtual,chip=AM29F002BT",
       "kt7: W: The image is not the one expected.\n"},
      {"the wrong chip", "--check-id --sim=clock=virtual,chip=AM29F002BB",
       "kt7: W: expected 0100B0, found 010034\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Shell run =
        runShell(kKt7 + " " + c.options + ",out=chip.bin T=AM29F002BT L=image.bin W Q", tmp);
    EXPECT_EQ(run.exitCode, 3);
    EXPECT_NE(run.err.find(c.says), std::string::npos) << run.err;
    EXPECT_EQ(slurp(tmp.path + "/chip.bin"), std::string(0x40000, '\xFF'));
  }
}

// The README's production station script, as it stands there, programs three simulated chips
// with serial numbers 1000 to 1002 and a report each.
TEST(ReadmeStation, ProgramsThreeChipsWithSerialNumbers) {
  TempDir tmp;
  const std::string readme = slurp(std::string(KT7_SOURCE_DIR) + "/README.md");
  const std::size_t from = readme.find("#!/bin/sh\n# program.sh N");
  ASSERT_NE(from, std::string::npos);
  const std::size_t to = readme.find("\ndone\n", from);
  ASSERT_NE(to, std::string::npos);
  std::ofstream(tmp.path + "/program.sh") << readme.substr(from, to + 6 - from);
  makeImage(tmp, 0x40000);
  const std::string bin = std::filesystem::path(KT7_BINARY).parent_path().string();
  Shell run = runShell("PATH=" + bin + ":$PATH XDG_STATE_HOME=" + tmp.path +
                           "/state KT7_COM1=sim:clock=virtual,chip=AM29F002BT sh -c 'yes \"\" | "
                           "sh program.sh 3'",
                       tmp);
  EXPECT_EQ(run.exitCode, 0) << run.err;
  for (int i = 1; i <= 3; ++i)
    EXPECT_NE(run.out.find("chip " + std::to_string(i) + ": ok"), std::string::npos) << run.out;
  std::istringstream log(slurp(tmp.path + "/chips.csv"));
  std::string line;
  std::getline(log, line);
  for (int serial = 1000; serial <= 1002; ++serial) {
    ASSERT_TRUE(std::getline(log, line));
    EXPECT_NE(line.find(",AM29F002BT," + std::to_string(serial) + ","), std::string::npos) << line;
    EXPECT_TRUE(line.ends_with(",ok,")) << line;
  }
  int reports = 0;
  for (const auto& entry : std::filesystem::directory_iterator(tmp.path + "/reports"))
    reports += !readJson(entry.path().string()).is_discarded();
  EXPECT_EQ(reports, 3);
}

}  // namespace
}  // namespace kt7::e2e
